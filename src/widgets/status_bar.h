#pragma once
// The one-line sunken strip along the bottom of the main window that tells
// what the last action did.

#include <QFrame>
#include <QString>

class QLabel;

namespace lumeridge {

class StatusBar : public QFrame {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent);

    // Shows `text` exactly as given: a percent sign is just a character, since
    // file names may hold one.
    void set(const QString& text);

    void clear();

    QString text() const;

    QLabel* label;

private:
    void show_(const QString& text);
};

}  // namespace lumeridge
