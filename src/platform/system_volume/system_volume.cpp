/*
 * Anchors the abstract volume interface's out-of-line destructor in this translation unit.
 */
#include "platform/system_volume/system_volume.h"

namespace platform::system_volume {

SystemVolume::~SystemVolume() = default;

}  // namespace platform::system_volume
