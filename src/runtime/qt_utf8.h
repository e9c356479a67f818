#pragma once
// UTF-8 held in standard strings as Qt text, the one conversion the GUI
// layers share (Qt's own takes a pointer and a length in qsizetype).

#include <QString>

#include <string_view>

namespace lumeridge {

inline QString fromUtf8(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace lumeridge
