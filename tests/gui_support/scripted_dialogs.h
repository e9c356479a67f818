#pragma once
// Dialogs with scripted answers and a log capture, for the gui_* tests.

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <mutex>
#include <vector>

#include "runtime/dialogs.h"
#include "runtime/log.h"

namespace lumeridge::testing {

struct DialogCall {
    QString kind;  // information, warning, error, okCancel, yesNo, openFile, saveFile
    QString title;
    QString message;
    // The window title when the dialog came up, to check what ran before it.
    QString windowTitle;
    QString folder;  // saveFile: the folder it opens in
};

class ScriptedDialogs : public Dialogs {
public:
    std::vector<DialogCall> calls;
    std::deque<bool> answers;     // for okCancel and yesNo, in order
    std::deque<QString> paths;    // for openFile and saveFile, in order
    // Whose title each call records; none when null.
    QPointer<QWidget> window;

    void information(const QString& t, const QString& m) override { record("information", t, m); }
    void warning(const QString& t, const QString& m) override { record("warning", t, m); }
    void error(const QString& t, const QString& m) override { record("error", t, m); }
    bool okCancel(const QString& t, const QString& m) override {
        record("okCancel", t, m);
        return nextAnswer();
    }
    bool yesNo(const QString& t, const QString& m) override {
        record("yesNo", t, m);
        return nextAnswer();
    }
    QString openFile(const QString& t, const QString& label, const QString& pattern) override {
        record("openFile", t, label + "|" + pattern);
        return nextPath();
    }
    QString saveFile(const QString& suffix, const QString& folder) override {
        record("saveFile", QString(), suffix);
        calls.back().folder = folder;
        return nextPath();
    }

private:
    void record(const char* kind, const QString& t, const QString& m) {
        const QString title = window != nullptr ? window->windowTitle() : QString();
        calls.push_back({QString::fromLatin1(kind), t, m, title, QString()});
    }
    bool nextAnswer() {
        // A question nobody scripted is a fault of the test, not a "no".
        EXPECT_FALSE(answers.empty()) << "unscripted question";
        if (answers.empty())
            return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString nextPath() {
        EXPECT_FALSE(paths.empty()) << "unscripted file dialog";
        if (paths.empty())
            return {};
        QString p = paths.front();
        paths.pop_front();
        return p;
    }
};

// Collects the console log as lines (the last one may lack its line break).
// Workers log from their own threads while a test reads the log on the GUI
// thread: an unguarded copy taken while a worker's append reallocates the
// text touches a block that the worker has just freed. Text is copied in and
// out under the lock, never shared, so the collected text's buffer is only
// ever touched under it.
class LogCapture {
public:
    LogCapture() {
        setLogSink([this](const QString& text) {
            std::lock_guard lock(mutex_);
            text_.append(text.constData(), text.size());
        });
    }
    ~LogCapture() { setLogSink({}); }
    QString text() const {
        std::lock_guard lock(mutex_);
        return QString(text_.constData(), text_.size());
    }
    QStringList lines() const {
        QStringList l = text().split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        text_.clear();
    }

private:
    mutable std::mutex mutex_;
    QString text_;
};

}  // namespace lumeridge::testing
