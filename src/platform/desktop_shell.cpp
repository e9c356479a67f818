/*
 * Opens a path with the installed replacement or, when there is none, with the platform's own
 * handler. Windows goes through QDesktopServices, other systems through a detached process. A
 * mutex guards the replacement, which threads may read and set at once.
 */
#include "platform/desktop_shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QDesktopServices>
#endif

#include <mutex>
#include <utility>

namespace lumeridge::platform {

namespace {

std::mutex openerMutex;
DesktopOpener replacement;

QString openWithDesktopsOwnHandler(const QString& path) {
    // An absolute path can never be taken for an option of the opener.
    const QString absolute = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    // ShellExecute underneath: the file's registered action, as a double-click.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(absolute)))
        return QStringLiteral("The desktop shell could not open \"%1\"").arg(absolute);
    return {};
#else
#ifdef Q_OS_MACOS
    const QString opener = QStringLiteral("open");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    QProcess process;
    process.setProgram(opener);
    process.setArguments({absolute});
    // Only a failure to launch is seen here; the detached opener's exit status is not.
    if (!process.startDetached())
        return QStringLiteral("Could not start %1: %2").arg(opener, process.errorString());
    return {};
#endif
}

}  // namespace

QString openWithDesktopShell(const QString& path) {
    DesktopOpener opener;
    {
        // The opener is copied under the lock and called after its release, so it may itself call
        // setDesktopOpener without deadlock.
        std::lock_guard lock(openerMutex);
        opener = replacement;
    }
    if (opener)
        return opener(path);
    return openWithDesktopsOwnHandler(path);
}

void setDesktopOpener(DesktopOpener opener) {
    std::lock_guard lock(openerMutex);
    replacement = std::move(opener);
}

}  // namespace lumeridge::platform
