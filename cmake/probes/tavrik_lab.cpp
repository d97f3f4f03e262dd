// Never part of the build: compiled on the include root of the shark lab by the
// tavrik_lab_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (the view). The headers before it show
// that the root holds the layer's own folders and those of the layers it uses.
#include "game/lab/SharkLab.h"
#include "game/art/ArtSupport.h"
#include "game/view/CoastScenery.h"
