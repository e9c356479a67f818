#pragma once
// Handing a file to the desktop, to be opened as if the user had opened it
// (double-clicked) in the file manager.

#include <QString>

#include <functional>

namespace lumeridge::platform {

// Opens `path` with the desktop's own handler for it, passing the path as one
// argument and never through a command interpreter. Does not wait for what it
// starts. Returns "" when the handler was started, otherwise the failure's
// text.
QString openWithDesktopShell(const QString& path);

// Replaces what openWithDesktopShell does, so that tests can see what would
// be started without starting anything; an empty function restores the
// desktop's own opener. Safe to call while other threads open files.
using DesktopOpener = std::function<QString(const QString& path)>;
void setDesktopOpener(DesktopOpener opener);

}  // namespace lumeridge::platform
