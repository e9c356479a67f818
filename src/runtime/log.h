#pragma once
// The console log: plain lines on standard output, flushed as written. Items
// of one line are joined by single spaces.

#include <QString>
#include <QStringList>

#include "runtime/qt_utf8.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumeridge {

// Writes `text` as it is, with no line break added.
void logText(const QString& text);

// Writes one line given in UTF-8, adding its line break. A document's whole
// text is logged this way, without a conversion or a copy.
void logUtf8Line(std::string_view utf8);

// Where the log goes instead of standard output (tests); empty restores it.
void setLogSink(std::function<void(const QString&)> sink);

namespace detail {
inline QString logItem(const QString& s) { return s; }
inline QString logItem(const char* s) { return QString::fromUtf8(s); }
inline QString logItem(std::string_view s) { return fromUtf8(s); }
inline QString logItem(const std::string& s) { return QString::fromStdString(s); }
}  // namespace detail

template <class... Items>
void log(const Items&... items) {
    QStringList parts{detail::logItem(items)...};
    logText(parts.join(QLatin1Char(' ')) + QLatin1Char('\n'));
}

}  // namespace lumeridge
