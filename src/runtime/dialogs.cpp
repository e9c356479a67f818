#include "runtime/dialogs.h"

#include "runtime/log.h"

namespace lumeridge {

namespace {

// Before start-up has named the real dialogs (a test that shows none, say):
// every box is logged and answered as if cancelled, never shown.
class LoggedDialogs final : public Dialogs {
public:
    void information(const QString& title, const QString& message) override { log(title, message); }
    void warning(const QString& title, const QString& message) override { log(title, message); }
    void error(const QString& title, const QString& message) override { log(title, message); }
    bool okCancel(const QString& title, const QString& message) override {
        log(title, message);
        return false;
    }
    bool yesNo(const QString& title, const QString& message) override {
        log(title, message);
        return false;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&) override { return {}; }
};

struct DialogsInUse {
    std::unique_ptr<Dialogs> current;
    std::function<std::unique_ptr<Dialogs>()> maker;
};

DialogsInUse& inUse() {
    static DialogsInUse d;
    return d;
}

}  // namespace

Dialogs& dialogs() {
    DialogsInUse& d = inUse();
    if (!d.current)
        d.current = d.maker ? d.maker() : std::make_unique<LoggedDialogs>();
    return *d.current;
}

void installDialogs(std::unique_ptr<Dialogs> replacement) { inUse().current = std::move(replacement); }

void setDefaultDialogs(std::function<std::unique_ptr<Dialogs>()> maker) {
    inUse().maker = std::move(maker);
}

}  // namespace lumeridge
