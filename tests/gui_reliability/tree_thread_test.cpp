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
    DataTree* model = &app().views->tree.dataTree();
    model->setParent(nullptr);
    auto* spy = new ThreadSpy(app().root->TR);
    model->setParent(app().root->TR);
    ASSERT_EQ(&app().views->tree.dataTree(), model);
    spy->seenOffGuiThread = false;

    setPanel("[{'a': 1}, {'b': [2]}, 3]");
    app().views->refresh.rf_allDone = false;
    app().views->refresh.refreshManager();
    ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
    EXPECT_EQ(app().views->tree.dataTree().children().size(), 3) << "the rebuild ran";
    EXPECT_FALSE(spy->seenOffGuiThread.load());
}

}  // namespace
}  // namespace lumeridge::testing
