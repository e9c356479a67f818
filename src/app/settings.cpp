#include "app/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "app/commands.h"
#include "runtime/dialogs.h"
#include "app/globals.h"
#include "runtime/log.h"
#include "app/main_window.h"

namespace lumeridge {

namespace {

const std::string_view window_section = "WINDOW";

// Windows accept no sizes beyond this; a hand-edited larger value is refused.
constexpr int max_window_extent = 32767;

void setDefaults() {
    G.local_config = core::IniDocument{};
    G.local_config.add_section(window_section);
    G.local_config.set(window_section, "geometry", default_geometry.toStdString());
    G.local_config.set(window_section, "state", default_state.toStdString());
}

void createSettingsFile() {
    QFile file(G.conf_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        log("Error while creating settings file:", file.errorString());
        return;
    }
    const QByteArray text = settings_creation_text.toUtf8();
    if (file.write(text) != text.size() || !file.flush())
        log("Error while creating settings file:", file.errorString());
}

// The line (from 1) that first holds bytes the decoder refused: where the
// decoded text first has a replacement character.
qsizetype firstUndecodableLine(const QString& decoded) {
    const qsizetype at = decoded.indexOf(QChar::ReplacementCharacter);
    return QStringView(decoded).first(at < 0 ? 0 : at).count(QLatin1Char('\n')) + 1;
}

void readSettingsFile() {
    QFile file(G.conf_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QStringDecoder decoder(QStringDecoder::System);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        log("Error while reading config-file:",
            "line " + QString::number(firstUndecodableLine(text)) +
                " is not text in the system's encoding, so none of the file's settings are used; "
                "the window opens with its default size and place");
        return;
    }
    try {
        const std::string utf8 = text.toStdString();
        G.local_config.read(utf8, G.conf_path.toStdString());
    } catch (const core::Error& e) {
        log("Error while reading config-file:", e.what());
    }
}

// The value as taken from the file; the stored text when interpolation fails,
// which the window system then refuses like any other unusable text.
QString windowValue(std::string_view key) {
    try {
        if (auto value = G.local_config.get(window_section, key))
            return QString::fromStdString(*value);
    } catch (const core::Error&) {
        if (auto raw = G.local_config.raw(window_section, key))
            return QString::fromStdString(*raw);
    }
    return {};
}

}  // namespace

QString settingsPathFor(const QString& programPath) {
    qsizetype cut = programPath.lastIndexOf(QLatin1Char('/'));
#ifdef _WIN32
    cut = std::max(cut, programPath.lastIndexOf(QLatin1Char('\\')));
#endif
    if (cut < 0)
        return QStringLiteral("config.ini");
    return programPath.left(cut + 1) + QStringLiteral("config.ini");
}

void readSettingsAtStart(const QString& programPath) {
    log("Loading settings");
    G.conf_path = settingsPathFor(programPath);
    if (!QFileInfo(G.conf_path).isFile()) {
        log("Settings file does not exists. Creating...");
        createSettingsFile();
    }
    setDefaults();
    readSettingsFile();
}

std::optional<QRect> parseGeometry(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d+)x(\\d+)([+-]-?\\d+)([+-]-?\\d+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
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

QString geometryText(const QRect& g) {
    return QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
}

QString windowStateWord(Qt::WindowStates state) {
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

void applySettingsAtStart() {
    const QString geometry = windowValue("geometry");
    log("Set window geometry to:", geometry);
    // A value the window system would refuse (a hand edit) leaves the window
    // at the default geometry rather than stopping the start.
    const QRect rect = parseGeometry(geometry).value_or(*parseGeometry(default_geometry));
    G.root->resize(rect.size());
    G.root->move(rect.topLeft());

    const QString state = windowValue("state");
    log("Set window state:", state);
    G.root->setWindowState(windowStateFromWord(state).value_or(Qt::WindowNoState));
}

void SaveSettings() {
    log("Saving settings.");
    const QString state = windowStateWord(G.root->windowState());
    if (state == QLatin1String("normal"))
        G.local_config.set(window_section, "geometry",
                           geometryText(QRect(G.root->pos(), G.root->size())).toStdString());
    G.local_config.set(window_section, "state", state.toStdString());

    QFile file(G.conf_path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        failure = file.errorString();
    } else {
        const QByteArray text = QString::fromStdString(G.local_config.write()).toLocal8Bit();
        if (file.write(text) != text.size() || !file.flush())
            failure = file.errorString();
        file.close();
    }
    if (!failure.isEmpty()) {
        failure = G.conf_path + ": " + failure;
        log("Error while saving settings:", failure);
        dialogs().error(QStringLiteral("Error while saving settings"),
                        "Error while saving settings: " + failure);
    }
}

}  // namespace lumeridge
