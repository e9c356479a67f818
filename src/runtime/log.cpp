#include "runtime/log.h"

#include <cstdio>
#include <mutex>

namespace lumeridge {

namespace {

struct LogTarget {
    std::mutex mutex;  // the update check logs from its own thread
    std::function<void(const QString&)> sink;
};

LogTarget& target() {
    static LogTarget t;
    return t;
}

}  // namespace

void logText(const QString& text) {
    LogTarget& t = target();
    std::lock_guard lock(t.mutex);
    if (t.sink) {
        t.sink(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void logUtf8Line(std::string_view utf8) {
    LogTarget& t = target();
    std::lock_guard lock(t.mutex);
    if (t.sink) {
        t.sink(fromUtf8(utf8) + QLatin1Char('\n'));
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setLogSink(std::function<void(const QString&)> sink) {
    LogTarget& t = target();
    std::lock_guard lock(t.mutex);
    t.sink = std::move(sink);
}

}  // namespace lumeridge
