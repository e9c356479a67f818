#pragma once
// The shell's handlers. Each takes an optional event and ignores it, so one
// function serves a menu entry, a key binding and the close request.

class QEvent;

namespace lumeridge {

void menHelp(QEvent* event = nullptr);
void menAbout(QEvent* event = nullptr);
void menQuit(QEvent* event = nullptr);
void SaveSettings();

}  // namespace lumeridge
