// Saving under faults: whatever fails while the new file is written, the old
// file stays byte for byte, nothing is left beside it, the failure is shown
// and logged, and the document looks exactly as before the save.

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "../gui_support/gui_test_support.h"
#include "document/document.h"
#include "document/file_layer.h"
#include "document/pickle_io.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace lumeridge::testing {
namespace {

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// A file system that fails at one step. A failing write first lets `keep`
// bytes through to the temporary file for real, as a disk that fills up
// part-way does.
class FaultyCalls : public FileSystemCalls {
public:
    enum Step { Open, Write, Flush, Commit };
    FaultyCalls(Step step, qint64 keep, QString failure)
        : step_(step), keep_(keep), failure_(std::move(failure)) {}

    QString open(QSaveFile& file) override {
        return step_ == Open ? failure_ : FileSystemCalls::open(file);
    }
    QString write(QSaveFile& file, QByteArrayView bytes) override {
        if (step_ != Write)
            return FileSystemCalls::write(file, bytes);
        const QString partial = FileSystemCalls::write(file, bytes.first(std::min(keep_, bytes.size())));
        if (!partial.isEmpty())
            return partial;
        file.flush();
        return failure_;
    }
    QString flush(QSaveFile& file) override {
        const QString real = FileSystemCalls::flush(file);
        return step_ == Flush ? failure_ : real;
    }
    QString commit(QSaveFile& file) override {
        if (step_ != Commit)
            return FileSystemCalls::commit(file);
        file.flush();
        return failure_;
    }

private:
    Step step_;
    qint64 keep_;
    QString failure_;
};

// The document state, title and status text that a failed save must keep.
struct Snapshot {
    bool editing, file_loaded, file_changed;
    QString open_filename, open_filetitle, title, status;

    static Snapshot take() {
        return {app().doc->editing,       app().doc->file_loaded,    app().doc->file_changed,          app().doc->open_filename,
                app().doc->open_filetitle, app().root->windowTitle(), app().root->SB->text()};
    }
    bool operator==(const Snapshot&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    return os << s.editing << s.file_loaded << s.file_changed << ' ' << s.open_filename.toStdString()
              << ' ' << s.title.toStdString() << ' ' << s.status.toStdString();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class SaveFaultTest : public WindowTest {
protected:
    QTemporaryDir dir_;
    QString folder_;         // where the document's file is
    QString old_;            // the document's own file
    QByteArray oldBytes_;
    QString panel_;          // what the user typed; large enough to cut in half
    QString smallPanel_;     // a pickle that fits in Qt's write buffer many times

    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path();
        old_ = dir_.filePath("data.pkl");
        oldBytes_ = pickleProtocol3(parsePanelText("{'old': [1, 2, 3], 'text': 'kept'}"));
        writeAll(old_, oldBytes_);
        panel_ = "[";
        for (int i = 0; i < 3000; ++i)
            panel_ += QStringLiteral("'entry %1', ").arg(i);
        panel_ += "]";
        smallPanel_ = QStringLiteral("{'new': 'small'}");
        app().root->T->setEditable(true);
        app().root->T->insertAtStart(panel_);
        // An edited document with unsaved changes, tied to its file.
        loadedFileInEditMode(old_);
        app().doc->file_changed = true;
        app().doc->showChangedTitle();
        app().root->SB->set(QStringLiteral("Enabled editing for current Pickle file"));
    }

    void TearDown() override {
        installFileSystemCalls(nullptr);
        WindowTest::TearDown();
    }

    QStringList listing() const {
        return QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                           QDir::NoDotAndDotDot, QDir::Name);
    }

    // Puts `text` in the panel in place of what the user typed.
    void typePanel(const QString& text) {
        ASSERT_TRUE(app().root->T->deleteAll());
        ASSERT_TRUE(app().root->T->insertAtStart(text));
        panel_ = text;
    }

    // Runs a save that must fail with `failure` (or with any text when it is
    // empty) and checks everything a failed save must leave alone.
    void expectFailedSave(const QString& failure) {
        const Snapshot before = Snapshot::take();
        const QStringList filesBefore = listing();
        log_->clear();
        const int errorsBefore = countCalls("error");

        app().doc->save_to_file();

        EXPECT_EQ(readAll(old_), oldBytes_) << "the old file changed";
        EXPECT_EQ(listing(), filesBefore) << "a file was left behind or removed";
        EXPECT_EQ(Snapshot::take(), before);
        EXPECT_EQ(app().root->T->content(), panel_);
        ASSERT_EQ(countCalls("error"), errorsBefore + 1);
        const DialogCall& box = dialogs_->calls.back();
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.title, "Error");
        const QString lead = QStringLiteral("Error while saving file: ");
        ASSERT_TRUE(box.message.startsWith(lead)) << box.message.toStdString();
        if (failure.isEmpty())
            EXPECT_GT(box.message.size(), lead.size()) << "the failure's own text is missing";
        else
            EXPECT_EQ(box.message, lead + failure);
        const QStringList lines = log_->lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), box.message);
        EXPECT_FALSE(lines.contains("Saving Done."));
    }

    // The same save without the fault goes through, so the checks above
    // are about the fault and not about a save that could never work.
    void expectSaveWorksAgain(const QString& target) {
        installFileSystemCalls(nullptr);
        if (target != old_)
            dialogs_->paths.push_back(target);
        app().doc->save_to_file();
        EXPECT_EQ(readAll(target), packPanelText(panel_));
        EXPECT_EQ(app().doc->open_filename, target);
        EXPECT_FALSE(app().doc->file_changed);
    }
};

enum class Target { OwnFile, DialogOntoOtherFile, DialogNewName };

struct FaultCase {
    const char* name;
    FaultyCalls::Step step;
    qint64 keep;  // bytes that reach the disk before a failing write; -1: half
    int code;
    Target target;
    bool small = false;  // a save that Qt would hold back in its write buffer
};

TEST_F(SaveFaultTest, AFaultAnywhereInTheWriteKeepsTheOldFileAndTheDocument) {
    const FaultCase cases[] = {
        {"disk full half-way", FaultyCalls::Write, -1, ENOSPC, Target::OwnFile},
        {"disk full at the first byte", FaultyCalls::Write, 0, ENOSPC, Target::DialogOntoOtherFile},
        {"disk full at the rename", FaultyCalls::Commit, 0, ENOSPC, Target::OwnFile},
        {"disk full at the sync, small save", FaultyCalls::Flush, 0, ENOSPC, Target::OwnFile, true},
        {"disk full at the sync, large save", FaultyCalls::Flush, 0, ENOSPC, Target::DialogNewName},
        {"disk full half-way, small save", FaultyCalls::Write, -1, ENOSPC, Target::DialogOntoOtherFile, true},
        {"I/O error half-way", FaultyCalls::Write, -1, EIO, Target::DialogNewName},
        {"read-only folder", FaultyCalls::Open, 0, EACCES, Target::OwnFile},
        {"read-only file system", FaultyCalls::Open, 0, EROFS, Target::DialogNewName},
        {"quota exceeded at the end", FaultyCalls::Write, -2, EDQUOT, Target::DialogOntoOtherFile},
    };
    const QString other = dir_.filePath("other.pkl");
    const QByteArray otherBytes = pickleProtocol3(parsePanelText("('other', b'x')"));
    const QString largePanel = panel_;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        typePanel(c.small ? smallPanel_ : largePanel);
        const qint64 size = packPanelText(panel_).size();
        writeAll(other, otherBytes);
        QFile::remove(dir_.filePath("new.pkl"));
        const qint64 keep = c.keep == -1 ? size / 2 : c.keep == -2 ? size - 1 : c.keep;
        installFileSystemCalls(std::make_unique<FaultyCalls>(c.step, keep, errnoText(c.code)));
        QString target = old_;
        if (c.target != Target::OwnFile) {
            // The document's file went away, so the save asks for a name.
            target = c.target == Target::DialogNewName ? dir_.filePath("new.pkl") : other;
            app().doc->open_filename = dir_.filePath("moved-away.pkl");
            dialogs_->paths.push_back(target);
        }
        expectFailedSave(errnoText(c.code));
        EXPECT_EQ(readAll(other), otherBytes);
        EXPECT_FALSE(QFile::exists(dir_.filePath("new.pkl")));
        expectSaveWorksAgain(target);
        // Back to the edited document tied to the old file.
        writeAll(old_, oldBytes_);
        loadedFileInEditMode(old_);
        app().doc->file_changed = true;
        app().doc->showChangedTitle();
    }
}

TEST_F(SaveFaultTest, ATargetThatIsAFolderStaysAFolder) {
    const QString folder = dir_.filePath("folder.pkl");
    ASSERT_TRUE(QDir().mkdir(folder));
    writeAll(folder + "/inside", "x");
    app().doc->open_filename = folder;  // a file that was replaced by a folder
    dialogs_->paths.push_back(folder);
    expectFailedSave(QString());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"inside"});
    EXPECT_EQ(readAll(folder + "/inside"), "x");
}

// A real cut-off write from the kernel: with a file size limit, write()
// stores part of the data and then fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

TEST_F(SaveFaultTest, AWriteTheKernelCutsOffHalfWayKeepsTheOldFile) {
    const qint64 size = packPanelText(panel_).size();
    ASSERT_GT(size, 8192);
    const QString other = dir_.filePath("other.pkl");
    const QByteArray otherBytes(100, 'o');
    writeAll(other, otherBytes);
    for (Target target : {Target::OwnFile, Target::DialogOntoOtherFile, Target::DialogNewName}) {
        SCOPED_TRACE(int(target));
        if (target != Target::OwnFile) {
            app().doc->open_filename = dir_.filePath("moved-away.pkl");
            dialogs_->paths.push_back(target == Target::DialogNewName ? dir_.filePath("new.pkl") : other);
        }
        {
            FileSizeLimit limit(rlim_t(size / 2));
            ASSERT_TRUE(limit.active());
            expectFailedSave(QString());
        }
        EXPECT_EQ(readAll(other), otherBytes);
        EXPECT_FALSE(QFile::exists(dir_.filePath("new.pkl")));
        loadedFileInEditMode(old_);
        app().doc->file_changed = true;
        app().doc->showChangedTitle();
    }
}

// A folder on a file system with no room left: a 64 KiB tmpfs filled up to
// the last page. Where mounting is refused (an unprivileged CI runner), a
// file size limit makes the kernel refuse the writes instead, with EFBIG.
class FullDisk {
public:
    explicit FullDisk(const QString& mountPoint) : mountPoint_(QFile::encodeName(mountPoint)) {
        QDir().mkpath(mountPoint);
        mounted_ = ::mount("tmpfs", mountPoint_.constData(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_)
            mountFailure_ = errnoText(errno);
    }
    ~FullDisk() {
        limit_.reset();
        if (mounted_)
            ::umount2(mountPoint_.constData(), MNT_DETACH);
    }
    // Why neither way could be had; "" when one could.
    QString unavailable() const {
        if (mounted_)
            return QString();
        FileSizeLimit probe(1 << 20);
        if (probe.active())
            return QString();
        return "mounting a tmpfs failed (" + mountFailure_ + ") and so did a file size limit";
    }
    // The reason a write onto the full disk fails with.
    int code() const { return mounted_ ? ENOSPC : EFBIG; }

    // Takes the room away; files written before stay as they are.
    void fill() {
        if (!mounted_) {
            limit_.emplace(1);
            ASSERT_TRUE(limit_->active());
            return;
        }
        const int fd = ::open((mountPoint_ + "/filler").constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray block(4096, 'f');
        qint64 written;
        while ((written = ::write(fd, block.constData(), size_t(block.size()))) > 0) {
        }
        const int code = errno;
        ::close(fd);
        ASSERT_EQ(written, -1);
        ASSERT_EQ(code, ENOSPC) << std::strerror(code);
    }
    void release() {
        limit_.reset();
        if (mounted_) {
            ASSERT_TRUE(QFile::remove(QFile::decodeName(mountPoint_ + "/filler")));
        }
    }

private:
    QByteArray mountPoint_;
    bool mounted_ = false;
    QString mountFailure_;
    std::optional<FileSizeLimit> limit_;
};

TEST_F(SaveFaultTest, ASaveOntoAFullDiskFailsWithTheReasonAndKeepsTheOldFile) {
    FullDisk disk(dir_.filePath("disk"));
    if (const QString why = disk.unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    folder_ = dir_.filePath("disk");
    old_ = folder_ + "/data.pkl";
    writeAll(old_, oldBytes_);
    const QString other = folder_ + "/other.pkl";
    const QByteArray otherBytes = pickleProtocol3(parsePanelText("('other', b'x')"));
    writeAll(other, otherBytes);
    const QString largePanel = panel_;
    ASSERT_LT(packPanelText(smallPanel_).size(), 1024);
    ASSERT_GT(packPanelText(largePanel).size(), 32 * 1024);
    for (bool small : {true, false}) {
        for (Target target : {Target::OwnFile, Target::DialogOntoOtherFile, Target::DialogNewName}) {
            SCOPED_TRACE(std::string(small ? "small" : "large") + " save, target " + std::to_string(int(target)));
            typePanel(small ? smallPanel_ : largePanel);
            loadedFileInEditMode(old_);
            app().doc->file_changed = true;
            app().doc->showChangedTitle();
            QString path = old_;
            if (target != Target::OwnFile) {
                path = target == Target::DialogNewName ? folder_ + "/new.pkl" : other;
                app().doc->open_filename = folder_ + "/moved-away.pkl";
                dialogs_->paths.push_back(path);
            }
            ASSERT_NO_FATAL_FAILURE(disk.fill());
            expectFailedSave(errnoText(disk.code()));
            EXPECT_EQ(readAll(other), otherBytes);
            EXPECT_FALSE(QFile::exists(folder_ + "/new.pkl"));
            // With the room back the same save goes through, so the failure
            // above was the full disk's.
            ASSERT_NO_FATAL_FAILURE(disk.release());
            expectSaveWorksAgain(path);
            writeAll(old_, oldBytes_);
            writeAll(other, otherBytes);
            QFile::remove(folder_ + "/new.pkl");
        }
    }
}

}  // namespace
}  // namespace lumeridge::testing
