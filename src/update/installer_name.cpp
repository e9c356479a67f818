/*
 * Takes the text after the last separator of an installer address and judges whether a text may
 * serve as a plain file name. The first step accepts anything, even an address ending in a slash,
 * which gives an empty name, so its result has to pass the second before a path is built from it.
 */
#include "update/installer_name.h"

#include <QStringList>

#include <algorithm>

namespace lumeridge::update {

QString installerFileName(const QString& installerAddress) {
    // With neither separator present both searches give -1, so cut + 1 is 0 and the whole text is
    // returned.
    const qsizetype cut = std::max(installerAddress.lastIndexOf(QLatin1Char('/')),
                                   installerAddress.lastIndexOf(QLatin1Char('\\')));
    return installerAddress.mid(cut + 1);
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
#ifdef Q_OS_WIN
        if (QStringLiteral("<>:\"|?*").contains(c))
            return false;
#endif
    }
#ifdef Q_OS_WIN
    // Windows drops trailing dots and spaces, and reserves device names
    // whatever their extension.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    static const QStringList devices = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // Cut at the first dot: "con.tar.gz" gives "con" and is refused.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
    if (devices.contains(stem, Qt::CaseInsensitive))
        return false;
#endif
    return true;
}

}  // namespace lumeridge::update
