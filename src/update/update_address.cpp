/*
 * Reads the environment at each call; an empty variable counts as an unset one.
 */
#include "update/update_address.h"

#include <QtGlobal>

namespace lumeridge::update {

QString updateAddress() {
    const QString overridden = qEnvironmentVariable("LUMERIDGE_UPDATE_URL");
    return overridden.isEmpty() ? default_update_address : overridden;
}

}  // namespace lumeridge::update
