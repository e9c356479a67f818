#pragma once
// The per-user folder where programs keep their own data.

#include <QString>

#include <optional>

namespace lumeridge::platform {

// The folder named by APPDATA when that variable is set and not empty (Windows
// sets it for every user); elsewhere the desktop's user data folder (the XDG
// data home on Linux). Nothing when neither is known.
std::optional<QString> appDataFolder();

}  // namespace lumeridge::platform
