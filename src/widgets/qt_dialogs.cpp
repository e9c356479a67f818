/*
 * Shows messages, questions and file choices as modal Qt boxes and turns the outcome into a bool
 * or a path. The message and question methods share box, while the two file methods each set up
 * their own QFileDialog. Every call blocks in exec() until its box is closed, and a refusal
 * reaches the caller only as false or an empty path.
 */
#include "widgets/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace lumeridge {

namespace {

// Messages carry file names, failure texts and release notes from a server:
// always plain text, so nothing in them is taken for markup.
int box(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& message,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox mb(icon, title, message, buttons, owner);
    mb.setTextFormat(Qt::PlainText);
    mb.setDefaultButton(defaultButton);
    return mb.exec();
}

class QtDialogs final : public Dialogs {
public:
    // The owner is kept as a function and called anew for each box, so it must not be empty,
    // though it may return null for a box without a parent.
    explicit QtDialogs(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}

    void information(const QString& title, const QString& message) override {
        box(owner_(), QMessageBox::Information, title, message, QMessageBox::Ok, QMessageBox::Ok);
    }
    void warning(const QString& title, const QString& message) override {
        box(owner_(), QMessageBox::Warning, title, message, QMessageBox::Ok, QMessageBox::Ok);
    }
    void error(const QString& title, const QString& message) override {
        box(owner_(), QMessageBox::Critical, title, message, QMessageBox::Ok, QMessageBox::Ok);
    }
    bool okCancel(const QString& title, const QString& message) override {
        // Only Ok counts as consent: Cancel, Escape and closing the box give false, while Return
        // takes the default, Ok.
        return box(owner_(), QMessageBox::Question, title, message, QMessageBox::Ok | QMessageBox::Cancel,
                   QMessageBox::Ok) == QMessageBox::Ok;
    }
    bool yesNo(const QString& title, const QString& message) override {
        // No is the one button with the No role, so Qt lets Escape and closing the box choose it,
        // giving false.
        return box(owner_(), QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
    }
    QString openFile(const QString& title, const QString& typeLabel,
                     const QString& typePattern) override {
        QFileDialog dialog(owner_(), title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
#ifdef _WIN32
        const QString patterns = typePattern;
#else
        // Outside Windows "*.*" would hide every name without a dot.
        const QString patterns = typePattern + QStringLiteral(" *");
#endif
        // Qt reads the space-separated patterns inside the parentheses: "All files" with "*.*"
        // gives "All files (*.*)" on Windows and "All files (*.* *)" elsewhere.
        dialog.setNameFilter(typeLabel + " (" + patterns + ")");
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        // The list is checked as well because constFirst() needs at least one element.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
    QString saveFile(const QString& defaultSuffix, const QString& startFolder) override {
        QFileDialog dialog(owner_());
        if (!startFolder.isEmpty())
            dialog.setDirectory(startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Added only to a name typed without a suffix: with "pkl", "data" becomes "data.pkl" and
        // "data.txt" stays.
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }

private:
    std::function<QWidget*()> owner_;
};

}  // namespace

// The owner function is stored, not called, so the dialogs can be made before their window exists.
std::unique_ptr<Dialogs> makeQtDialogs(std::function<QWidget*()> owner) {
    return std::make_unique<QtDialogs>(std::move(owner));
}

}  // namespace lumeridge
