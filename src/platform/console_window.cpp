#include "platform/console_window.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace lumeridge::platform {

#ifdef _WIN32

WindowHandle getConsoleWindow() {
    return reinterpret_cast<WindowHandle>(::GetConsoleWindow());
}

void showWindow(WindowHandle hWnd, int showCommand) {
    if (hWnd != 0)
        ::ShowWindow(reinterpret_cast<HWND>(hWnd), showCommand);
}

#else

WindowHandle getConsoleWindow() { return 0; }

void showWindow(WindowHandle, int) {}

#endif

}  // namespace lumeridge::platform
