// A file dropped on the window opens as File > Open opens the file its
// dialog gave, wherever on the window it lands; other drops open nothing.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "document_fixture.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge::testing {
namespace {

class DropTest : public DocumentTest {
protected:
    // A drag entering `target` and dropped there, as the window system
    // delivers it to the innermost widget that takes drops; whether the
    // drop was taken.
    static bool dropOn(QWidget* target, const QList<QUrl>& urls) {
        while (!target->acceptDrops() && !target->isWindow())
            target = target->parentWidget();
        QMimeData data;
        data.setUrls(urls);
        data.setText(urls.isEmpty() ? QString() : urls.first().toString());
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // The open runs once the drag is over.
        QApplication::processEvents();
        return drop.isAccepted();
    }
};

TEST_F(DropTest, ADroppedFileOpensWhereverItLands) {
    const QString file = makePickle("a.pkl", "{'k': 1}");
    for (bool editable : {true, false}) {
        QWidget* targets[] = {app().root->T->viewport(), app().root->TR->viewport(), app().root->SB, app().root.get()};
        for (QWidget* target : targets) {
            SCOPED_TRACE(std::string(target->metaObject()->className()) + (editable ? " editable" : " read-only"));
            app().doc->resetDocumentState();
            app().root->T->setEditable(true);
            app().root->T->deleteAll();
            app().root->T->setEditable(editable);
            EXPECT_TRUE(dropOn(target, {QUrl::fromLocalFile(file)}));
            EXPECT_EQ(app().root->T->content(), "{'k': 1}") << "the file's text, not its name";
            EXPECT_EQ(app().doc->open_filename, file);
            EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"a.pkl\"");
        }
    }
}

TEST_F(DropTest, UnsavedChangesAreAskedAboutFirst) {
    open(makePickle("a.pkl", "[1]"));
    app().doc->file_changed = true;
    dialogs_->answers.push_back(false);
    EXPECT_TRUE(dropOn(app().root->T, {QUrl::fromLocalFile(makePickle("b.pkl", "[2]"))}));
    ASSERT_FALSE(dialogs_->calls.empty());
    EXPECT_EQ(dialogs_->calls.back().kind, "okCancel");
    EXPECT_EQ(app().root->T->content(), "[1]") << "kept on Cancel";
    EXPECT_EQ(app().doc->open_filename, path("a.pkl"));
}

TEST_F(DropTest, SeveralFilesOrARemoteOneOpenNothing) {
    const QList<QUrl> drops[] = {
        {QUrl::fromLocalFile(makePickle("a.pkl", "1")), QUrl::fromLocalFile(makePickle("b.pkl", "2"))},
        {QUrl(QStringLiteral("https://example.org/a.pkl"))},
    };
    for (const QList<QUrl>& urls : drops) {
        dropOn(app().root.get(), urls);
        EXPECT_FALSE(app().doc->file_loaded);
        EXPECT_TRUE(app().root->T->content().isEmpty());
    }
}

}  // namespace
}  // namespace lumeridge::testing
