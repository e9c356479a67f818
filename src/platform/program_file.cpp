/*
 * Takes the program's paths from Qt, which uses forward slashes, and gives them the platform's own
 * separators.
 */
#include "platform/program_file.h"

#include <QCoreApplication>
#include <QDir>

namespace lumeridge::platform {

QString programFilePath() {
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString programFolder() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

}  // namespace lumeridge::platform
