#pragma once
// The product's fixed names and versions, and the About box's credits.

#include <QString>

#include "lumeridge_version.h"

namespace lumeridge {

inline const QString software_name = QStringLiteral("Lumeridge");
// The number the update check compares.
inline const QString software_version = QString::fromLatin1(build::update_number);
// The version as shown to the user.
inline const QString software_version_string = QString::fromLatin1(build::version);
inline const QString software_title = software_name + " (" + software_version_string + ")";

inline const QString project_home = QStringLiteral("https://lumeridge.example.org/");

}  // namespace lumeridge
