// A tree thread touches widgets only through the GUI thread: even finding
// the tree's model among the tree widget's children reads a list that the
// GUI thread changes while it handles events.

#include <QThread>

#include <atomic>

#include "../gui_views/views_fixture.h"
#include "views/refresh.h"

namespace lumeridge::testing {
namespace {

// A child of the tree widget that notes any thread other than the GUI
// thread looking at it, as a search through the widget's children does.
class ThreadSpy : public QObject {
public:
    using QObject::QObject;
    const QMetaObject* metaObject() const override {
        if (!isGuiThread())
            seenOffGuiThread = true;
        return QObject::metaObject();
    }
    mutable std::atomic<bool> seenOffGuiThread{false};
};

class TreeThreadTest : public ViewsTest {};

TEST_F(TreeThreadTest, ARebuildLooksAtTheTreeWidgetOnlyOnTheGuiThread) {
    // The spy goes before the model among the widget's children, so any
    // search for the model passes it.
    DataTree* model = &dataTree();
    model->setParent(nullptr);
    auto* spy = new ThreadSpy(G.TR);
    model->setParent(G.TR);
    ASSERT_EQ(&dataTree(), model);
    spy->seenOffGuiThread = false;

    setPanel("[{'a': 1}, {'b': [2]}, 3]");
    G.rf_allDone = false;
    refreshManager();
    ASSERT_TRUE(pumpUntil([] { return G.tv_threads == 0; }));
    EXPECT_EQ(dataTree().children().size(), 3) << "the rebuild ran";
    EXPECT_FALSE(spy->seenOffGuiThread.load());
}

}  // namespace
}  // namespace lumeridge::testing
