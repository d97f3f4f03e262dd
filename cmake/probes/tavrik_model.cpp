// Never part of the build: compiled on the include root of the model by the
// tavrik_model_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (the engine's scene tree). The headers
// before it show that the root holds the layer's own folders and those of the
// layers it uses.
#include "game/model/CoastData.h"
#include "engine/data/Result.h"
#include "engine/core/Node.h"
