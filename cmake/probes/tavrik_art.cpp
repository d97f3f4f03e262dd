// Never part of the build: compiled on the include root of the art by the
// tavrik_art_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (the view). The headers before it show
// that the root holds the layer's own folders and those of the layers it uses.
#include "game/art/ArtSupport.h"
#include "game/model/CoastData.h"
#include "game/view/CoastScenery.h"
