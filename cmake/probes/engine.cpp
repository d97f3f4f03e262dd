// Never part of the build: compiled on the include root of the engine by the
// engine_include_root_refuses_upward test, which passes only when the compiler
// cannot find the last header (a back end's renderer, whose folder is left out
// of the engine's). The headers before it show that the root holds the layer's
// own folders and those of the layers it uses.
#include "engine/render/Renderer.h"
#include "engine/data/Json.h"
#include "engine/render/gl/GlRenderer.h"
