#include <QFileDialog>
#include <QMessageBox>

#include "app/dialogs.h"
#include "app/globals.h"
#include "app/main_window.h"

namespace lumeridge {

namespace {

QWidget* owner() { return G.root; }

class QtDialogs final : public Dialogs {
public:
    void information(const QString& title, const QString& message) override {
        QMessageBox::information(owner(), title, message);
    }
    void warning(const QString& title, const QString& message) override {
        QMessageBox::warning(owner(), title, message);
    }
    void error(const QString& title, const QString& message) override {
        QMessageBox::critical(owner(), title, message);
    }
    bool okCancel(const QString& title, const QString& message) override {
        return QMessageBox::question(owner(), title, message, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Ok) == QMessageBox::Ok;
    }
    bool yesNo(const QString& title, const QString& message) override {
        return QMessageBox::question(owner(), title, message, QMessageBox::Yes | QMessageBox::No,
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
        dialog.setNameFilter(typeLabel + " (" + patterns + ")");
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
    QString saveFile(const QString& defaultSuffix) override {
        QFileDialog dialog(owner());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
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

void installDialogs(std::unique_ptr<Dialogs> replacement) { current() = std::move(replacement); }

}  // namespace lumeridge
