#pragma once
// config.ini: where it lives, its defaults, reading it at start, applying the
// window's geometry and state, and writing it back when quitting.

#include <QRect>
#include <QString>
#include <optional>
#include <string_view>

#include "core/ini/ini.h"

class QWidget;

namespace lumeridge {

inline const QString default_geometry = QStringLiteral("981x407+182+182");
inline const QString default_state = QStringLiteral("normal");
inline const QString settings_creation_text =
    QStringLiteral("[WINDOW]\ngeometry = 981x407+182+182\nstate = normal");

// The folder part of the program's path as written (unresolved), joined with
// "config.ini"; just "config.ini" when the path has no folder part.
QString settingsPathFor(const QString& programPath);

class Settings {
public:
    // Logs, creates the file when missing, sets the defaults and reads the
    // file into local_config. Never throws.
    void readSettingsAtStart(const QString& programPath);

    // Logs and applies "geometry" and "state" of section WINDOW to `window`.
    void applySettingsAtStart(QWidget& window);

    // Takes the window's geometry and state into local_config and writes it
    // to conf_path; a failure is logged and shown.
    void SaveSettings(const QWidget& window);

    // config.ini beside the program as its path was written on the command line.
    QString conf_path;
    core::IniDocument local_config;

private:
    void setDefaults();
    void createSettingsFile();
    void readSettingsFile();
    QString windowValue(std::string_view key);
};

// "WxH+X+Y" as width, height and position; nothing for any other text.
std::optional<QRect> parseGeometry(const QString& text);
QString geometryText(const QRect& geometry);

// The window-system words: "normal", "zoomed" (maximised), "iconic" (minimised).
QString windowStateWord(Qt::WindowStates state);
std::optional<Qt::WindowState> windowStateFromWord(const QString& word);

}  // namespace lumeridge
