#pragma once
// Shared by the gui_* test binaries: dialogs with scripted answers, a log
// capture, and a fixture that builds a fresh program (window, views,
// document) for every test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <mutex>

#include "app/program.h"
#include "document/document.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "scripted_dialogs.h"
#include "widgets/main_window.h"

namespace lumeridge::testing {

namespace detail {
inline Program*& currentProgram() {
    static Program* program = nullptr;
    return program;
}
}  // namespace detail

// The program the running test built (see WindowTest), for the helpers
// outside the fixture.
inline Program& app() { return *detail::currentProgram(); }

class WindowTest : public ::testing::Test {
protected:
    ScriptedDialogs* dialogs_ = nullptr;
    std::unique_ptr<LogCapture> log_;
    std::unique_ptr<Program> program_;

    void SetUp() override {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs_ = scripted.get();
        installDialogs(std::move(scripted));
        log_ = std::make_unique<LogCapture>();
        resetDispatcherForTests();
        program_ = std::make_unique<Program>();
        detail::currentProgram() = program_.get();
        build(*program_);
        dialogs_->window = program_->root.get();
    }

    // What of the program the test needs: by default all of it.
    virtual void build(Program& program) { program.buildMainWindow(); }

    void TearDown() override {
        // No loop runs in these tests: workers waiting for the GUI thread
        // (refresh and tree threads started by keys and opens) are released.
        markMainLoopEnded();
        joinWorkers();
        EXPECT_TRUE(dialogs_->answers.empty()) << "scripted answers left over";
        EXPECT_TRUE(dialogs_->paths.empty()) << "scripted paths left over";
        program_.reset();
        detail::currentProgram() = nullptr;
        installDialogs(nullptr);
        log_.reset();
    }

    // A key press as the window system delivers it to `target`; `symbol` is
    // the X11 key symbol (lower case for a plain letter), 0 for none.
    static void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                      quint32 symbol = 0, const QString& text = QString()) {
        QKeyEvent event(QEvent::KeyPress, key, mods, 0, symbol, 0, text);
        QApplication::sendEvent(target, &event);
    }

    void loadedFileInEditMode(const QString& name = QStringLiteral("/data/a.pkl")) {
        app().doc->file_loaded = true;
        app().doc->open_filename = name;
        app().doc->open_filetitle = fileNamePart(name);
        app().doc->editing = true;
        app().doc->showEditTitle();
    }

    int countCalls(const QString& kind) const {
        int n = 0;
        for (const auto& c : dialogs_->calls)
            n += c.kind == kind;
        return n;
    }
};

}  // namespace lumeridge::testing

#define LUMERIDGE_GUI_TEST_MAIN                                 \
    int main(int argc, char** argv) {                           \
        /* test discovery runs the binary without ctest's env */ \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))     \
            qputenv("QT_QPA_PLATFORM", "offscreen");            \
        QApplication app(argc, argv);                           \
        lumeridge::attachDispatcherToGuiThread();               \
        ::testing::InitGoogleTest(&argc, argv);                 \
        return RUN_ALL_TESTS();                                 \
    }
