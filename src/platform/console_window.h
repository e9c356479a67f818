#pragma once
// The console window that the log goes to. On Windows it is the window of the
// process's console (the command prompt it was started from, if any); other
// systems have no such window, so its handle is zero and showing does nothing.

#include <cstdint>

namespace lumeridge::platform {

using WindowHandle = std::uintptr_t;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// GetConsoleWindow of kernel32; zero when the process has no console window.
WindowHandle getConsoleWindow();

// ShowWindow of user32 with one of the show commands above; ignored for zero.
void showWindow(WindowHandle hWnd, int showCommand);

}  // namespace lumeridge::platform
