/*
 * Sets texts on a status line and checks what it shows, how it is laid out and that showing a text
 * runs no queued work. Each test makes its own bar, alone or inside a plain widget, so the main
 * window is not involved.
 */
#include <QLabel>

#include "../gui_support/gui_test_support.h"
#include "widgets/status_bar.h"

namespace lumeridge::testing {
namespace {

TEST(StatusBarTest, TextWithoutArgumentsIsShownExactly) {
    StatusBar bar(nullptr);
    // Percent signs must come through untouched, and the null string compares equal to an empty
    // text.
    for (const QString& text : {QString("Loaded Pickle file \"100%s.pkl\""), QString("%d %% %"), QString()}) {
        bar.set(text);
        EXPECT_EQ(bar.text(), text);
    }
}

TEST(StatusBarTest, ClearShowsNothingAndALaterSetShowsAgain) {
    StatusBar bar(nullptr);
    bar.set("a");
    bar.clear();
    EXPECT_EQ(bar.text(), "");
    bar.set("b");
    EXPECT_EQ(bar.text(), "b");
}

TEST(StatusBarTest, SunkenOneLineLabelThatDoesNotGrowForLongText) {
    QWidget window;
    auto* bar = new StatusBar(&window);
    bar->setGeometry(0, 0, 200, 20);
    window.resize(200, 20);
    window.show();
    // Measured while the bar is empty, to compare with the height once 500 characters are set.
    const int height = bar->sizeHint().height();
    bar->set(QString(500, QLatin1Char('x')));
    EXPECT_EQ(bar->label->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(bar->label->lineWidth(), 1);
    EXPECT_FALSE(bar->label->wordWrap());
    EXPECT_EQ(bar->sizeHint().height(), height);
    EXPECT_LE(window.width(), 200);
    EXPECT_TRUE(bar->label->alignment() & Qt::AlignLeft);
}

// set() paints at once; if it ran the event loop, this queued call would run
// inside it.
TEST(StatusBarTest, SetRunsNoQueuedWork) {
    QWidget window;
    auto* bar = new StatusBar(&window);
    window.show();
    bool ran = false;
    QMetaObject::invokeMethod(&window, [&] { ran = true; }, Qt::QueuedConnection);
    bar->set("now");
    EXPECT_FALSE(ran);
    // Delivering the call now proves it was really waiting during set().
    QApplication::processEvents();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace lumeridge::testing
