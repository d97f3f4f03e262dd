// Never part of the build: compiled on the include root of the view by the
// tavrik_view_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (the interface). The headers before it
// show that the root holds the layer's own folders and those of the layers it
// uses.
#include "game/view/GraphicsSettings.h"
#include "game/art/ArtSupport.h"
#include "game/interface/CoastChart.h"
