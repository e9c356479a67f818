// Opening the reader's fixture pickles, and a full open -> edit -> save ->
// open cycle of a large pickle, with CPython as the oracle when present.

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "../python_oracle.h"
#include "document_fixture.h"

namespace lumeridge::testing {
namespace {

QString python() { return QStandardPaths::findExecutable("python3"); }

// Runs a python3 snippet with arguments; its standard output.
QByteArray runPython(const QString& code, const QStringList& args) {
    QProcess p;
    p.start(python(), QStringList{"-c", code} + args);
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

using FixtureTest = DocumentTest;

TEST_F(FixtureTest, EveryFixturePickleShowsCPythonsPanelText) {
    if (python().isEmpty())
        LUMERIDGE_NO_PYTHON("python3 not present");
    QDirIterator it(QStringLiteral(LUMERIDGE_TEST_DATA "/pickle"), {"*.pkl"}, QDir::Files);
    int opened = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        SCOPED_TRACE(file.toStdString());
        const QByteArray expected = runPython(
            "import pickle, pprint, sys\n"
            "sys.set_int_max_str_digits(0)\n"
            "try:\n"
            "    v = pickle.load(open(sys.argv[1], 'rb'))\n"
            "except Exception:\n"
            "    sys.exit(0)\n"
            "sys.stdout.buffer.write(pprint.PrettyPrinter(indent=2).pformat(v).encode('utf-8', 'surrogatepass'))\n",
            {file});
        // Not a value CPython reads without its classes, or one holding a
        // container inside itself, whose marker names a memory address.
        if (expected.isEmpty() || expected.contains("<Recursion on"))
            continue;
        open(file);
        if (!app().doc->file_loaded)
            continue;  // kinds this program refuses are the reader's own tests' business
        const QString shown = app().root->T->content();
        if (shown != QString::fromUtf8(expected)) {
            // A one-line set of texts is in CPython's hash order, which
            // changes from run to run; then the text must still denote the
            // same value, laid out on the same lines.
            QTemporaryDir scratch;
            writeBytes(scratch.filePath("shown.txt"), shown.toUtf8());
            EXPECT_EQ(runPython("import pickle, sys\n"
                                "v = pickle.load(open(sys.argv[1], 'rb'))\n"
                                "t = open(sys.argv[2], encoding='utf-8').read()\n"
                                "print(eval(t) == v and t.count('\\n') == sys.argv[3].count('\\n'))\n",
                                {file, scratch.filePath("shown.txt"), QString::fromUtf8(expected)}),
                      "True\n")
                << shown.toStdString();
        }
        ++opened;
    }
    EXPECT_GT(opened, 10);
}

TEST_F(FixtureTest, LargePickleSurvivesOpenEditSaveOpen) {
    if (python().isEmpty())
        LUMERIDGE_NO_PYTHON("python3 not present");
    const QString original = path("big.pkl");
    runPython(
        "import pickle, sys\n"
        "v = {'rows': [{'id': i, 'name': 'row %d' % i, 'vals': [i * 0.5, -i, str(i) * 3],"
        " 'tag': (i % 7, b'\\x00\\xff' * (i % 3))} for i in range(140000)],"
        " 'text': 'long line ' * 20000, 'set': set(range(500)), 'c': 1+2j}\n"
        "pickle.dump(v, open(sys.argv[1], 'wb'), protocol=4)\n",
        {original});
    ASSERT_GT(QFileInfo(original).size(), 10'000'000);
    QFile::copy(original, path("saved.pkl"));
    // Read on a worker, as the window reads a file this big.
    app().doc->open_on_worker_from = 1'000'000;
    open(path("saved.pkl"));
    ASSERT_TRUE(app().doc->file_loaded);
    app().doc->menEdit();
    app().doc->save_to_file();
    EXPECT_EQ(app().root->SB->text(), "Saved Pickle file \"saved.pkl\"");
    EXPECT_TRUE(fileBytes(path("saved.pkl")).startsWith("\x80\x03"));
    EXPECT_EQ(runPython("import pickle, sys\n"
                        "a = pickle.load(open(sys.argv[1], 'rb'))\n"
                        "b = pickle.load(open(sys.argv[2], 'rb'))\n"
                        "print(a == b)\n",
                        {original, path("saved.pkl")}),
              "True\n");
    const QString shown = app().root->T->content();
    open(path("saved.pkl"));
    EXPECT_EQ(app().root->T->content(), shown);
}

}  // namespace
}  // namespace lumeridge::testing
