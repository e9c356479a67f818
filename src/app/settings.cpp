/*
 * Keeps the window's geometry and state in config.ini between runs. At start the path is derived
 * from the program's path, a missing file is created, defaults are set and the file is read over
 * them; applySettingsAtStart() then puts the values on the window. SaveSettings() takes them from
 * the window again and rewrites the file. Both directions share local_config and conf_path, so
 * readSettingsAtStart() has to run before either of the other two.
 */
#include "app/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QWidget>

#include "runtime/dialogs.h"
#include "runtime/log.h"

namespace lumeridge {

namespace {

const std::string_view window_section = "WINDOW";

// Windows accept no sizes beyond this; a hand-edited larger value is refused.
constexpr int max_window_extent = 32767;

// The line (from 1) that first holds bytes the decoder refused: where the
// decoded text first has a replacement character.
qsizetype firstUndecodableLine(const QString& decoded) {
    const qsizetype at = decoded.indexOf(QChar::ReplacementCharacter);
    return QStringView(decoded).first(at < 0 ? 0 : at).count(QLatin1Char('\n')) + 1;
}

}  // namespace

// Starts from a fresh document, so nothing set or read earlier survives.
void Settings::setDefaults() {
    local_config = core::IniDocument{};
    local_config.add_section(window_section);
    local_config.set(window_section, "geometry", default_geometry.toStdString());
    local_config.set(window_section, "state", default_state.toStdString());
}

void Settings::createSettingsFile() {
    QFile file(conf_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        log("Error while creating settings file:", file.errorString());
        return;
    }
    const QByteArray text = settings_creation_text.toUtf8();
    // A write may only fill QFile's buffer, so the flush is checked too; a full disk may not show
    // before it.
    if (file.write(text) != text.size() || !file.flush())
        log("Error while creating settings file:", file.errorString());
}

void Settings::readSettingsFile() {
    QFile file(conf_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    // The system's encoding matches the toLocal8Bit() in SaveSettings().
    QStringDecoder decoder(QStringDecoder::System);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        log("Error while reading config-file:",
            "line " + QString::number(firstUndecodableLine(text)) +
                " is not text in the system's encoding, so none of the file's settings are used; "
                "the window opens with its default size and place");
        // Leaving before local_config is touched keeps the defaults whole.
        return;
    }
    try {
        const std::string utf8 = text.toStdString();
        local_config.read(utf8, conf_path.toStdString());
    } catch (const core::Error& e) {
        log("Error while reading config-file:", e.what());
    }
}

// The value as taken from the file; the stored text when interpolation fails,
// which the window system then refuses like any other unusable text.
QString Settings::windowValue(std::string_view key) {
    try {
        if (auto value = local_config.get(window_section, key))
            return QString::fromStdString(*value);
    } catch (const core::Error&) {
        if (auto raw = local_config.raw(window_section, key))
            return QString::fromStdString(*raw);
    }
    // An absent key gives an empty string, which both parseGeometry() and windowStateFromWord()
    // turn down, so the window falls back to its defaults.
    return {};
}

QString settingsPathFor(const QString& programPath) {
    qsizetype cut = programPath.lastIndexOf(QLatin1Char('/'));
#ifdef _WIN32
    cut = std::max(cut, programPath.lastIndexOf(QLatin1Char('\\')));
#endif
    // Without a separator the file is sought in the current folder. Otherwise the separator is
    // kept: "/opt/app/prog" gives "/opt/app/config.ini".
    if (cut < 0)
        return QStringLiteral("config.ini");
    return programPath.left(cut + 1) + QStringLiteral("config.ini");
}

void Settings::readSettingsAtStart(const QString& programPath) {
    log("Loading settings");
    conf_path = settingsPathFor(programPath);
    // A folder of that name also counts as missing; creating the file then fails, which is logged,
    // and the start goes on.
    if (!QFileInfo(conf_path).isFile()) {
        log("Settings file does not exists. Creating...");
        createSettingsFile();
    }
    setDefaults();
    readSettingsFile();
}

// Reads WIDTHxHEIGHT followed by two signed offsets: "800x600+10+-5" gives a size of 800 by 600 at
// x 10, y -5. Anything else gives nullopt.
std::optional<QRect> parseGeometry(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d+)x(\\d+)([+-]-?\\d+)([+-]-?\\d+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Matching the pattern is not enough: a number too long for int, or an offset such as "--5",
    // passes it and is caught by toInt().
    bool ok[4];
    const int width = m.captured(1).toInt(&ok[0]);
    const int height = m.captured(2).toInt(&ok[1]);
    auto offset = [](QString part, bool* good) {
        // "+-5" is how a position left of or above the screen is written.
        if (part.startsWith(QLatin1String("+")))
            part.remove(0, 1);
        return part.toInt(good);
    };
    const int x = offset(m.captured(3), &ok[2]);
    const int y = offset(m.captured(4), &ok[3]);
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return std::nullopt;
    if (width < 1 || height < 1 || width > max_window_extent || height > max_window_extent ||
        std::abs(x) > max_window_extent || std::abs(y) > max_window_extent)
        return std::nullopt;
    return QRect(x, y, width, height);
}

// The inverse of parseGeometry(): the plus signs are fixed, so an x of -5 is written as "+-5".
QString geometryText(const QRect& g) {
    return QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
}

QString windowStateWord(Qt::WindowStates state) {
    // Tested first because the states are flags that can be combined: a window both minimized and
    // maximized is stored as "iconic".
    if (state & Qt::WindowMinimized)
        return QStringLiteral("iconic");
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return QStringLiteral("zoomed");
    return QStringLiteral("normal");
}

std::optional<Qt::WindowState> windowStateFromWord(const QString& word) {
    if (word == QLatin1String("normal"))
        return Qt::WindowNoState;
    if (word == QLatin1String("zoomed"))
        return Qt::WindowMaximized;
    if (word == QLatin1String("iconic"))
        return Qt::WindowMinimized;
    return std::nullopt;
}

// The argument of value_or() is evaluated even when the file's geometry is good, so
// default_geometry must itself parse.
void Settings::applySettingsAtStart(QWidget& window) {
    const QString geometry = windowValue("geometry");
    log("Set window geometry to:", geometry);
    // A value the window system would refuse (a hand edit) leaves the window
    // at the default geometry rather than stopping the start.
    const QRect rect = parseGeometry(geometry).value_or(*parseGeometry(default_geometry));
    window.resize(rect.size());
    window.move(rect.topLeft());

    const QString state = windowValue("state");
    log("Set window state:", state);
    window.setWindowState(windowStateFromWord(state).value_or(Qt::WindowNoState));
}

void Settings::SaveSettings(const QWidget& window) {
    log("Saving settings.");
    const QString state = windowStateWord(window.windowState());
    // Any other state leaves the stored geometry alone, so a maximized window does not overwrite
    // the size it should return to. pos() and size() are the counterparts of the move() and
    // resize() at start.
    if (state == QLatin1String("normal"))
        local_config.set(window_section, "geometry",
                           geometryText(QRect(window.pos(), window.size())).toStdString());
    local_config.set(window_section, "state", state.toStdString());

    QFile file(conf_path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        failure = file.errorString();
    } else {
        const QByteArray text = QString::fromStdString(local_config.write()).toLocal8Bit();
        if (file.write(text) != text.size() || !file.flush())
            failure = file.errorString();
        file.close();
    }
    // Reported once the file is closed, so a failed open and a failed write share one log line and
    // one error box.
    if (!failure.isEmpty()) {
        failure = conf_path + ": " + failure;
        log("Error while saving settings:", failure);
        dialogs().error(QStringLiteral("Error while saving settings"),
                        "Error while saving settings: " + failure);
    }
}

}  // namespace lumeridge
