/*
 * Returns the LONGSHOT_VERSION macro, a string fixed at build time.
 */
#include "app/version.h"

namespace longshot {
const char* versionString() { return LONGSHOT_VERSION; }
}  // namespace longshot
