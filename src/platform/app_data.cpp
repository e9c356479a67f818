#include "platform/app_data.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace lumeridge::platform {

std::optional<QString> appDataFolder() {
    const QString fromEnvironment = qEnvironmentVariable("APPDATA");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef Q_OS_WIN
    // Windows without APPDATA is a broken session; guessing a folder would
    // put the download where the user never looks.
    return std::nullopt;
#else
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (desktop.isEmpty())
        return std::nullopt;
    return desktop;
#endif
}

}  // namespace lumeridge::platform
