#pragma once
// The desktop sound back end on OpenAL. `create` opens the default output;
// it answers nullptr when there is no device or no context (the caller then
// keeps the null device: silent, never a crash).
#include <memory>

#include "engine/audio/AudioDevice.h"

namespace engine {

std::shared_ptr<AudioDevice> create_openal_device();
// Installs the OpenAL device when one opens; false leaves the null device.
bool install_openal_device();

}  // namespace engine
