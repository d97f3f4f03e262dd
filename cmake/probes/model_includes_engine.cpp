// Never part of the build: compiled on the voyage model's include root by the
// model_include_root_refuses_engine test, which passes only when the compiler
// cannot find the engine's header. The model header first shows the root
// itself works.
#include "game/model/CoastData.h"
#include "engine/core/Node.h"
