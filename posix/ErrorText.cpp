/*
 * Gives the system's words for an errno value, decoded from the locale's encoding.
 */
#include "Platform.h"

#include <cstring>

namespace Platform {

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace Platform
