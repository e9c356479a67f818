#pragma once
// The file name a downloaded installer is saved under, taken from the end of
// its address.

#include <QString>

namespace lumeridge::update {

// The text after the last slash or backslash of `installerAddress` (a query
// part stays in it).
QString installerFileName(const QString& installerAddress);

// True when `name` can only name a file inside the download folder: not
// empty, not "." or "..", no separators, no control characters, and on
// Windows none of the characters and device names it forbids.
bool isPlainFileName(const QString& name);

}  // namespace lumeridge::update
