#pragma once
// Where the release information file is fetched from.

#include <QString>

namespace lumeridge::update {

// The release information of the main branch of the published source tree.
// Kept on the project's own reserved domain, so that no stranger can ever
// register the name it points at.
inline const QString default_update_address =
    QStringLiteral("https://lumeridge.example.org/source/raw/main/versions/info.ini");

// The address in use: LUMERIDGE_UPDATE_URL when set and not empty (mirrors,
// tests), otherwise the default. Only https addresses are ever fetched.
QString updateAddress();

}  // namespace lumeridge::update
