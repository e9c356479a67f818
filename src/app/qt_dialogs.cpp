/*
 * Puts the program's messages and questions to the user as modal Qt boxes and file choosers.
 * Callers go through dialogs(), which creates a QtDialogs on first use unless installDialogs has
 * put another object in place. Each call blocks in exec(), which runs a nested event loop, so
 * other GUI events are still handled while a box is open.
 */
#include <QFileDialog>
#include <QMessageBox>

#include "app/dialogs.h"
#include "app/globals.h"
#include "app/main_window.h"

namespace lumeridge {

namespace {

// Null until createRootWindow has run; a box opened before that has no parent.
QWidget* owner() { return G.root; }

// Messages carry file names, failure texts and release notes from a server:
// always plain text, so nothing in them is taken for markup.
int box(QMessageBox::Icon icon, const QString& title, const QString& message,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox mb(icon, title, message, buttons, owner());
    mb.setTextFormat(Qt::PlainText);
    mb.setDefaultButton(defaultButton);
    return mb.exec();
}

class QtDialogs final : public Dialogs {
public:
    void information(const QString& title, const QString& message) override {
        box(QMessageBox::Information, title, message, QMessageBox::Ok, QMessageBox::Ok);
    }
    void warning(const QString& title, const QString& message) override {
        box(QMessageBox::Warning, title, message, QMessageBox::Ok, QMessageBox::Ok);
    }
    void error(const QString& title, const QString& message) override {
        box(QMessageBox::Critical, title, message, QMessageBox::Ok, QMessageBox::Ok);
    }
    bool okCancel(const QString& title, const QString& message) override {
        // Closing the box counts as Cancel, so only OK gives true.
        return box(QMessageBox::Question, title, message, QMessageBox::Ok | QMessageBox::Cancel,
                   QMessageBox::Ok) == QMessageBox::Ok;
    }
    bool yesNo(const QString& title, const QString& message) override {
        return box(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
    }
    QString openFile(const QString& title, const QString& typeLabel,
                     const QString& typePattern) override {
        QFileDialog dialog(owner(), title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
#ifdef _WIN32
        const QString patterns = typePattern;
#else
        // Outside Windows "*.*" would hide every name without a dot.
        const QString patterns = typePattern + QStringLiteral(" *");
#endif
        // The label "All files" with the pattern "*.*" becomes "All files (*.* *)" outside
        // Windows. The option set next keeps the bracketed part from being shown.
        dialog.setNameFilter(typeLabel + " (" + patterns + ")");
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        // A cancelled choice comes back as an empty string, which callers must take as no file.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
    QString saveFile(const QString& defaultSuffix, const QString& startFolder) override {
        QFileDialog dialog(owner());
        if (!startFolder.isEmpty())
            dialog.setDirectory(startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt adds this to a name typed without a suffix.
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

std::unique_ptr<Dialogs>& current() {
    static std::unique_ptr<Dialogs> d;
    return d;
}

}  // namespace

Dialogs& dialogs() {
    if (!current())
        current() = std::make_unique<QtDialogs>();
    return *current();
}

// Destroys the previous object, so a reference kept from dialogs() dangles afterwards. After a
// null replacement the next dialogs() call creates a QtDialogs again.
void installDialogs(std::unique_ptr<Dialogs> replacement) { current() = std::move(replacement); }

}  // namespace lumeridge
