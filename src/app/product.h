#pragma once
// The product's fixed names and versions, and the About box's credits.

#include <QString>

namespace lumeridge {

inline const QString software_name = QStringLiteral("Lumeridge");
// The number the update check compares.
inline const QString software_version = QStringLiteral("0.75");
// The version as shown to the user.
inline const QString software_version_string = QStringLiteral("0.7.5-beta.4");
inline const QString software_title = software_name + " (" + software_version_string + ")";

inline const QString project_home = QStringLiteral("https://lumeridge.example.org/");

}  // namespace lumeridge
