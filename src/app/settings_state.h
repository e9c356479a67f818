#pragma once

#include <QString>

#include "core/ini/ini.h"

namespace lumeridge {

struct SettingsState {
    // config.ini beside the program as its path was written on the command line.
    QString conf_path;
    core::IniDocument local_config;
};

}  // namespace lumeridge
