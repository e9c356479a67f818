// The data tree of an opened pandas value: its parts come from the value
// read while the panel holds the text rendered from it, and from the text
// once that is edited.

#include "document/document.h"
#include "views_fixture.h"

namespace lumeridge::testing {
namespace {

class TreeReadValueTest : public ViewsTest {
protected:
    bool needsDocument() const override { return true; }

    static DataTree& tree() { return app().views->tree.dataTree(); }

    static QStringList entries(const QString& parent = QString()) {
        QStringList out;
        for (const QString& id : tree().children(parent))
            out << tree().label(id) + "=" + tree().value(id);
        return out;
    }

    static void waitForTree() {
        ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
        ASSERT_TRUE(joinWorkersServing());
    }
};

TEST_F(TreeReadValueTest, AnOpenedFrameShowsItsColumnsUntilTheTextIsEdited) {
    app().doc->load_file(QStringLiteral(LUMERIDGE_TEST_DATA "/pandas/frame_mixed_numbers.p4.pkl"));
    waitForTree();
    EXPECT_EQ(entries(), QStringList({"0 [...]=[...]", "1 [...]=[...]", "2 [...]=[...]"}));

    const QString column = tree().children().value(1);
    ASSERT_FALSE(column.isEmpty());
    app().root->TR->setCurrentIndex(tree().indexOf(column));
    app().views->tree.selectItem();
    EXPECT_EQ(entries(column), QStringList({"0=True", "1=False", "2=True"}));

    // The same table, edited, is text that reads back as no literal.
    const QString edited = app().root->T->text().replace("False", "True ");
    setPanel(edited, false);
    ++app().views->refresh.tv_threads;
    ASSERT_TRUE(startWorker([] { app().views->tree.loadTreeview(); }));
    waitForTree();
    EXPECT_EQ(entries(), QStringList({"Can't load DataTree="}));
}

}  // namespace
}  // namespace lumeridge::testing
