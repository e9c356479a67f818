#pragma once
// Where the running program's own file lives, independent of how it was
// started (a bare name found on PATH, a relative path, a symbolic link).

#include <QString>

namespace lumeridge::platform {

// Absolute path of the executable; needs a QCoreApplication.
QString programFilePath();

// Absolute path of the folder that holds the executable.
QString programFolder();

}  // namespace lumeridge::platform
