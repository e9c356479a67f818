#pragma once
// Every modal box and file dialog the program shows goes through this
// interface, so tests can script the answers.

#include <QString>
#include <functional>
#include <memory>

namespace lumeridge {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void information(const QString& title, const QString& message) = 0;
    virtual void warning(const QString& title, const QString& message) = 0;
    virtual void error(const QString& title, const QString& message) = 0;
    // True for OK; Cancel and closing the box give false.
    virtual bool okCancel(const QString& title, const QString& message) = 0;
    // True for Yes.
    virtual bool yesNo(const QString& title, const QString& message) = 0;
    // The chosen path, or "" when cancelled.
    virtual QString openFile(const QString& title, const QString& typeLabel,
                             const QString& typePattern) = 0;
    // The chosen path ("" when cancelled); a name typed without an extension
    // gets `defaultSuffix` (given without its dot). The dialog opens in
    // `startFolder` when it is given.
    virtual QString saveFile(const QString& defaultSuffix, const QString& startFolder) = 0;
};

// The dialogs in use: the replacement installed last, else the ones the
// default maker gives (the program's start-up sets QMessageBox and
// QFileDialog as the default).
Dialogs& dialogs();
void installDialogs(std::unique_ptr<Dialogs> replacement);
void setDefaultDialogs(std::function<std::unique_ptr<Dialogs>()> maker);

}  // namespace lumeridge
