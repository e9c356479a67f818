#pragma once
// The document's handlers: open, save, new, edit and the panel's keys.

#include <QString>

class QEvent;
class QKeyEvent;

namespace lumeridge {

void menOpen(QEvent* event = nullptr);
void load_file(const QString& path);
bool askForOverwrite();
void save_to_file(QEvent* event = nullptr);
void menNew(QEvent* event = nullptr);
void menEdit(QEvent* event = nullptr);
void event_key(QKeyEvent* event);
void event_tab(QKeyEvent* event = nullptr);

}  // namespace lumeridge
