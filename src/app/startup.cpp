#include "app/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>

#include <iostream>
#include <stdexcept>
#include <string>

#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "app/globals.h"
#include "runtime/log.h"
#include "app/main_window.h"
#include "app/commands.h"
#include "app/settings.h"
#include "app/window_keys.h"
#include "document/commands.h"
#include "platform/console_window.h"
#include "platform/program_file.h"
#include "update/update_check.h"
#include "views/colouring.h"
#include "widgets/qt_dialogs.h"
#include "widgets/status_bar.h"

namespace lumeridge {

void readFlags(const QStringList& arguments) {
    G.wait_mode = false;
    G.update_mode = false;
    if (arguments.contains(QStringLiteral("--wait"))) {
        G.wait_mode = true;
        log("Wait mode enabled");
    }
    if (arguments.contains(QStringLiteral("--update"))) {
        G.update_mode = true;
        log("Update mode enabled");
    }
}

void waitPause() {
    if (!G.wait_mode)
        return;
    logText(QStringLiteral("Press enter to continue..."));
    std::string line;
    if (!std::getline(std::cin, line))
        std::cin.clear();
}

QString besideProgram(const QString& programPath, const QString& fileName) {
    qsizetype cut = programPath.lastIndexOf(QLatin1Char('/'));
#ifdef _WIN32
    cut = std::max(cut, programPath.lastIndexOf(QLatin1Char('\\')));
#endif
    return cut < 0 ? fileName : programPath.left(cut + 1) + fileName;
}

void loadWindowIcon(const QString& programPath) {
    const QString path = besideProgram(programPath, QStringLiteral("icon.ico"));
    QString failure;
    if (!QFileInfo(path).isFile()) {
        failure = "couldn't open \"" + path + "\": no such file";
    } else {
        QImageReader reader(path);
        if (reader.read().isNull())
            failure = "couldn't read \"" + path + "\": " + reader.errorString();
    }
    if (failure.isEmpty()) {
        G.root->setWindowIcon(QIcon(path));
        return;
    }
    const QString message = "Can not load Corvello Icon! " + failure;
    log(message);
    dialogs().warning(QStringLiteral("Load Error"), message);
    waitPause();
}

namespace {

// Python's notion: everything but control, format, surrogate, private-use,
// unassigned and separator characters, the plain space excepted.
bool isPrintable(char32_t c) {
    if (c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

}  // namespace

QString stringLiteral(const QString& text) {
    const bool hasSingle = text.contains(QLatin1Char('\''));
    const bool hasDouble = text.contains(QLatin1Char('"'));
    const QChar quote = (hasSingle && !hasDouble) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out = quote;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\\' || c == quote.unicode()) {
            out += QLatin1Char('\\');
            out += QChar(char16_t(c));
        } else if (c == U'\t') {
            out += QStringLiteral("\\t");
        } else if (c == U'\n') {
            out += QStringLiteral("\\n");
        } else if (c == U'\r') {
            out += QStringLiteral("\\r");
        } else if (isPrintable(c)) {
            out += QString::fromUcs4(&c, 1);
        } else if (c < 0x100) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else if (c < 0x10000) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
        }
    }
    return out + quote;
}

QString argumentsLiteral(const QStringList& arguments) {
    QStringList items;
    for (const QString& argument : arguments)
        items << stringLiteral(argument);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void chooseStartupFile(const QStringList& arguments) {
    G.file_to_open_start.clear();
    try {
        log("Path to icon file:", QDir::toNativeSeparators(QDir(platform::programFolder())
                                                               .absoluteFilePath(QStringLiteral("icon.ico"))));
        log("Script Path:", platform::programFilePath());
        log("Startup Arguments:", argumentsLiteral(arguments));
        if (arguments.size() < 2) {
            log("No opened file by startup");
            return;
        }
        const QString first = arguments.at(1);
        if (first.startsWith(QLatin1String("--"))) {
            log("Parameter was special:", first.left(2));
            return;
        }
        G.file_to_open_start = first;
    } catch (const std::exception& e) {
        const QString message =
            "Error while starting! Check startup parameters. " + QString::fromUtf8(e.what());
        log(message);
        dialogs().error(QStringLiteral("Startup Error"), message);
        waitPause();
    }
}

int runProgram(const QStringList& arguments) {
    attachDispatcherToGuiThread();
    setDefaultDialogs([] { return makeQtDialogs([]() -> QWidget* { return G.root; }); });
    G.arguments = arguments;
    const QString programPath = arguments.value(0);

    log("Loading Modules...");
    readFlags(arguments);
    waitPause();

    G.hWnd = platform::getConsoleWindow();
    if (G.hWnd != 0 && !G.wait_mode)
        platform::showWindow(G.hWnd, platform::SW_HIDE);

    readSettingsAtStart(programPath);

    resetDocumentState();
    G.rf_running = false;
    G.rf_allDone = false;
    G.rf_threads = 0;
    G.tv_threads = 0;

    createRootWindow();
    loadWindowIcon(programPath);
    G.root->closeHandler = [] { menQuit(); };
    applySettingsAtStart();
    createStatusBar();
    createPanels();
    createMenus();
    bindWindowKeys();
    G.root->show();

    colouringAtStartup();

    chooseStartupFile(arguments);
    if (!G.file_to_open_start.isEmpty())
        load_file(G.file_to_open_start);

    startWorker(checkForUpdates);

    runMainLoop();

    G.root->hide();
    if (G.hWnd != 0 && !G.wait_mode)
        platform::showWindow(G.hWnd, platform::SW_SHOW);
    joinWorkers();
    destroyMainWindow();
    return 0;
}

}  // namespace lumeridge
