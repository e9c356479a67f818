/*
 * Takes the program from its command line to exit status 0. The flags are read first, because the
 * pauses and the console handling depend on wait_mode; then come the settings, the window and its
 * parts, and only once the window is shown the start-up file and the update check on a worker.
 * When the main loop returns, the window is hidden, the workers are joined and the window is
 * destroyed. The literal helpers turn the arguments into one line of the log, with quotes and
 * unprintable characters escaped.
 */
#include "app/program.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>

#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/console_window.h"
#include "platform/program_file.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "update/update_check.h"
#include "widgets/qt_dialogs.h"

namespace lumeridge {

// Both flags are reset first, so the outcome depends on these arguments alone. Elements are
// compared whole: "--waiting" sets nothing.
void Program::readFlags(const QStringList& arguments) {
    wait_mode = false;
    update_mode = false;
    if (arguments.contains(QStringLiteral("--wait"))) {
        wait_mode = true;
        log("Wait mode enabled");
    }
    if (arguments.contains(QStringLiteral("--update"))) {
        update_mode = true;
        log("Update mode enabled");
    }
}

void Program::waitPause() {
    if (!wait_mode)
        return;
    logText(QStringLiteral("Press enter to continue..."));
    std::string line;
    // A failed read leaves the stream's error bits set, and with them each later getline would
    // fail at once.
    if (!std::getline(std::cin, line))
        std::cin.clear();
}

QString besideProgram(const QString& programPath, const QString& fileName) {
    // -1 when there is no separator. The separator itself is kept: in "bin/app" the cut is 3, so
    // left(4) gives "bin/" and the result is "bin/icon.ico".
    qsizetype cut = programPath.lastIndexOf(QLatin1Char('/'));
#ifdef _WIN32
    // Either separator may come last here: in "C:\tools/app.exe" the slash at 8 wins over the
    // backslash at 2.
    cut = std::max(cut, programPath.lastIndexOf(QLatin1Char('\\')));
#endif
    return cut < 0 ? fileName : programPath.left(cut + 1) + fileName;
}

void Program::loadWindowIcon(const QString& programPath) {
    const QString path = besideProgram(programPath, QStringLiteral("icon.ico"));
    QString failure;
    if (!QFileInfo(path).isFile()) {
        failure = "couldn't open \"" + path + "\": no such file";
    } else {
        // Decoded once just for the check, as QIcon's constructor reports no error for a file it
        // can't read.
        QImageReader reader(path);
        if (reader.read().isNull())
            failure = "couldn't read \"" + path + "\": " + reader.errorString();
    }
    if (failure.isEmpty()) {
        root->setWindowIcon(QIcon(path));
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
    // Double quotes are used only for text with a single quote and no double one, as in "it's".
    // With both kinds present, single quotes enclose the text and the inner single ones are
    // escaped.
    const QChar quote = (hasSingle && !hasDouble) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out = quote;
    // Going by code point makes a character outside the BMP one item, not two surrogates.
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

void Program::chooseStartupFile(const QStringList& arguments) {
    // Cleared first, so that each early return and a caught exception leave it empty, which
    // runProgram takes as nothing to load.
    file_to_open_start.clear();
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
        // Only the first argument counts: "--wait notes.py" opens nothing, while "notes.py --wait"
        // opens the file and still sets wait mode.
        if (first.startsWith(QLatin1String("--"))) {
            log("Parameter was special:", first.left(2));
            return;
        }
        file_to_open_start = first;
    } catch (const std::exception& e) {
        const QString message =
            "Error while starting! Check startup parameters. " + QString::fromUtf8(e.what());
        log(message);
        dialogs().error(QStringLiteral("Startup Error"), message);
        waitPause();
    }
}

int Program::runProgram(const QStringList& arguments) {
    attachDispatcherToGuiThread();
    // The parent is looked up through root when it is asked for; a pointer taken here would miss
    // the window, which createRootWindow makes later.
    setDefaultDialogs([this] { return makeQtDialogs([this]() -> QWidget* { return root.get(); }); });
    this->arguments = arguments;
    const QString programPath = arguments.value(0);

    log("Loading Modules...");
    readFlags(arguments);
    waitPause();

    hWnd = platform::getConsoleWindow();
    // In wait mode the console stays, since waitPause reads from standard input. The same
    // condition guards showing it again after the main loop.
    if (hWnd != 0 && !wait_mode)
        platform::showWindow(hWnd, platform::SW_HIDE);

    settings.readSettingsAtStart(programPath);

    createRootWindow();
    loadWindowIcon(programPath);
    root->closeHandler = [this] { menQuit(); };
    settings.applySettingsAtStart(*root);
    createStatusBar();
    createPanels();
    createMenus();
    bindWindowKeys();
    root->show();

    views->colouring.colouringAtStartup();

    chooseStartupFile(arguments);
    if (!file_to_open_start.isEmpty())
        doc->load_file(file_to_open_start);

    // The worker gets its own copy of the flag and a QPointer, which turns null once the status
    // bar is deleted.
    startWorker([mode = update_mode, status = QPointer<StatusBar>(root->SB)] { checkForUpdates(mode, status); });

    runMainLoop();

    root->hide();
    if (hWnd != 0 && !wait_mode)
        platform::showWindow(hWnd, platform::SW_SHOW);
    // Joined while the window still exists, because the update worker was handed its status bar.
    joinWorkers();
    destroyMainWindow();
    return 0;
}

}  // namespace lumeridge
