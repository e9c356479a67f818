// The data tree on documents that hold class instances and library values:
// they open as nodes of their arguments and fields, fill on click like
// mappings and lists, and never turn the tree into its failure row.

#include <QRegularExpression>

#include <deque>

#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "views_fixture.h"

namespace lumeridge::testing {
namespace {

class TreeObjectsTest : public ViewsTest {
protected:
    void rebuild(const QString& text) {
        setPanel(text, false);
        ++app().views->refresh.tv_threads;
        ASSERT_TRUE(startWorker([] { app().views->tree.loadTreeview(); }));
        ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
        joinWorkers();
    }

    static DataTree& tree() { return app().views->tree.dataTree(); }
    static QStringList top() { return tree().children(); }

    static void click(const QString& id) {
        app().root->TR->setCurrentIndex(tree().indexOf(id));
        app().views->tree.selectItem();
    }

    // "label=value" of each child of `parent`, with "+" after an expandable one.
    static QStringList rows(const QString& parent = QString()) {
        QStringList out;
        for (const QString& id : tree().children(parent))
            out << tree().label(id) + "=" + tree().value(id) + (tree().tags(id).value(1) == "True" ? "+" : "");
        return out;
    }

    static QString fixtureText(const char* pickle) {
        const core::Document doc = core::read_pickle_file(std::string(LUMERIDGE_TEST_DATA "/objects/") + pickle);
        return QString::fromStdString(core::render_panel_text(*doc.root));
    }
};

struct ObjectCase {
    const char* text;
    QStringList top;  // rows(): label=value, "+" when expandable
    const char* subItems;  // the first row's stored text when it is expandable
};

TEST_F(TreeObjectsTest, ObjectsOpenAsNodesWhereListsAndMappingsDo) {
    const ObjectCase cases[] = {
        // As a mapping's value, as a list's element and at the top.
        {"{'p': shapes.Point(x=1, y=2), 'n': 3}", {"p [...]=[...]+", "n=3"}, "shapes.Point(x=1, y=2)"},
        {"[OrderedDict([('a', 1)]), 2]", {"0=[...]+", "1=2"}, "OrderedDict([('a', 1)])"},
        {"(datetime.date(2020, 1, 2),)", {"0=[...]+"}, "datetime.date(2020, 1, 2)"},
        {"shapes.Pair([1], b={'k': 1}, c=None)", {"0=[...]+", "b [...]=[...]+", "c=None"}, "[1]"},
        {"defaultdict(<class 'int'>, {'a': 1})", {"0=<class 'int'>", "1=[...]+"}, ""},
        {"deque([], maxlen=3)", {"0=[]", "maxlen=3"}, ""},
        // Without children, names and markers: leaves showing their text.
        {"{'c': Counter(), 's': set(), 't': builtins.int}", {"c=Counter()", "s=set()", "t=builtins.int"}, ""},
        {"[datetime.timezone.utc, <Recursion on list>, ...]",
         {"0=datetime.timezone.utc", "1=<Recursion on list>", "2=..."}, ""},
        {"{'x': inf, 'y': -nan, 'z': (1+infj)}", {"x=inf", "y=nan", "z=(1+infj)"}, ""},
        // The rule for literals holds around objects.
        {"{'m': {'p': f(1)}, 't': (f(1),)}", {"m={'p': f(1)}", "t=(f(1),)"}, ""},
        {"[[f(1)]]", {"0=[f(1)]"}, ""},
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.text);
        log_->clear();
        rebuild(QString::fromUtf8(c.text));
        EXPECT_EQ(rows(), c.top);
        EXPECT_TRUE(log_->lines().isEmpty()) << log_->lines().join("\n").toStdString();
        if (*c.subItems) {
            const QStringList record = tree().tags(top().first());
            ASSERT_EQ(record.size(), 5);
            EXPECT_EQ(record[2], QString::fromUtf8(c.subItems));
        }
    }
}

// A compiled pattern's repr joins its flags with `|` and cuts a long
// pattern's repr at 200 characters, closing quote and all: the pattern
// still opens as the call of its two arguments, shown as they stand.
TEST_F(TreeObjectsTest, APatternOpensWithItsFlagsAndItsPatternCutOrNot) {
    const std::string cut = "'" + std::string(199, 'x');
    const std::string text = "[ re.compile('a+', re.IGNORECASE|re.MULTILINE),\n  re.compile(" + cut +
                             ", re.DOTALL),\n  re.compile(b\"" + std::string(198, ')') + ")]";
    rebuild(QString::fromStdString(text));
    ASSERT_EQ(rows(), QStringList({"0=[...]+", "1=[...]+", "2=[...]+"}));
    EXPECT_TRUE(log_->lines().isEmpty()) << log_->lines().join("\n").toStdString();
    const QStringList ids = top();
    EXPECT_EQ(tree().tags(ids[1])[2], QString::fromStdString("re.compile(" + cut + ", re.DOTALL)"));
    click(ids[0]);
    EXPECT_EQ(rows(ids[0]), QStringList({"0=a+", "1=re.IGNORECASE|re.MULTILINE"}));
    click(ids[1]);
    EXPECT_EQ(rows(ids[1]), QStringList({QString::fromStdString("0=" + cut), "1=re.DOTALL"}));
    click(ids[2]);
    EXPECT_EQ(rows(ids[2]), QStringList({QString::fromStdString("0=b\"" + std::string(198, ')'))}));
    EXPECT_TRUE(dialogs_->calls.empty());
}

TEST_F(TreeObjectsTest, TheTopLevelObjectOrNameDecidesTheItemsAndTheLog) {
    rebuild("Counter()");
    EXPECT_TRUE(top().isEmpty());
    EXPECT_TRUE(log_->lines().isEmpty());

    log_->clear();
    rebuild("builtins.int");
    EXPECT_TRUE(top().isEmpty());
    EXPECT_EQ(log_->lines(),
              QStringList{"TreeView loading: Error while getting info's: 'type' object has no entries to show"});
}

// Text that a save refuses for holding a bare word is refused by the tree
// too; only the notations the panel writes for objects read.
TEST_F(TreeObjectsTest, BareWordsGiveTheFailureRow) {
    const char* texts[] = {"{'name': foo, 'kw': if}", "[1, x]", "{'a': 1, 'b': in.valid}"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        log_->clear();
        rebuild(text);
        EXPECT_EQ(rows(), QStringList{"Can't load DataTree="});
        ASSERT_FALSE(log_->lines().isEmpty());
        EXPECT_TRUE(log_->lines().first().contains("is not allowed")) << log_->lines().first().toStdString();
    }
}

TEST_F(TreeObjectsTest, ADataclassAndAnOrderedDictFillOnClick) {
    rebuild("{ 'order': OrderedDict([('b', 1), ('a', {'z': 1})]),\n"
            "  'point': shapes.Point(x=1, y=[2, shapes.Point(x=3, y=4)])}");
    ASSERT_EQ(rows(), QStringList({"order [...]=[...]+", "point [...]=[...]+"}));
    const QString order = top()[0];
    const QString point = top()[1];

    const QString placeholder = tree().tags(point)[3];
    log_->clear();
    click(point);
    EXPECT_EQ(log_->lines(), QStringList({"Selected TreeView item: " + point +
                                              " , Item has subItems: True , Placeholder-Child-IID: " + placeholder,
                                          "Getting item dict..."}));
    EXPECT_FALSE(tree().exists(placeholder));
    EXPECT_EQ(rows(point), QStringList({"x=1", "y [...]=[...]+"}));
    EXPECT_EQ(tree().tags(point)[4], "True");

    // Down through the field's list to the instance inside it.
    const QString y = tree().children(point)[1];
    click(y);
    EXPECT_EQ(rows(y), QStringList({"0=2", "1=[...]+"}));
    const QString inner = tree().children(y)[1];
    EXPECT_EQ(tree().tags(inner)[2], "shapes.Point(x=3, y=4)");
    click(inner);
    EXPECT_EQ(rows(inner), QStringList({"x=3", "y=4"}));

    click(order);
    EXPECT_EQ(rows(order), QStringList({"0=[...]+"}));
    const QString items = tree().children(order)[0];
    EXPECT_EQ(tree().tags(items)[2], "[('b', 1), ('a', {'z': 1})]");
    click(items);
    EXPECT_EQ(rows(items), QStringList({"0=('b', 1)", "1=('a', {'z': 1})"}));

    log_->clear();
    click(point);
    EXPECT_EQ(log_->lines().value(1), "Dict already generated.");
    EXPECT_TRUE(dialogs_->calls.empty());
}

// The renderer's own texts of pickled objects: every node down to the leaves
// fills on its first click, without an error box.
TEST_F(TreeObjectsTest, EveryNodeOfARenderedDocumentFills) {
    for (const char* pickle : {"mixture.p4.pkl", "plain_broken.p2.pkl", "ordered_broken.p0.pkl",
                               "defaultdict_broken.p3.pkl", "datetimes.p4.pkl", "nested_class.p4.pkl"}) {
        SCOPED_TRACE(pickle);
        log_->clear();
        rebuild(fixtureText(pickle));
        ASSERT_FALSE(top().isEmpty());
        EXPECT_NE(tree().label(top().first()), "Can't load DataTree");
        int filled = 0;
        const QStringList level = top();
        std::deque<QString> pending(level.begin(), level.end());
        while (!pending.empty()) {
            const QString id = pending.front();
            pending.pop_front();
            if (tree().tags(id).value(1) != "True")
                continue;
            click(id);
            const QStringList children = tree().children(id);
            EXPECT_FALSE(children.isEmpty()) << tree().tags(id).value(2).toStdString();
            pending.insert(pending.end(), children.begin(), children.end());
            ++filled;
        }
        EXPECT_GT(filled, 0);
        EXPECT_TRUE(dialogs_->calls.empty());
        EXPECT_FALSE(log_->lines().join("\n").contains("Error")) << log_->lines().join("\n").toStdString();
    }
}

}  // namespace
}  // namespace lumeridge::testing
