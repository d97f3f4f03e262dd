// Never part of the build: compiled on the include root of the engine's back
// ends by the engine_desktop_include_root_refuses_upward test, which passes
// only when the compiler cannot find the last header (the model). The headers
// before it show that the root holds the layer's own folders and those of the
// layers it uses.
#include "engine/render/gl/GlRenderer.h"
#include "engine/core/Node.h"
#include "game/model/CoastData.h"
