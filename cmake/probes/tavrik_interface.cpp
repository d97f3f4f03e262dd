// Never part of the build: compiled on the include root of the interface by the
// tavrik_interface_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (the hunt). The headers before it show
// that the root holds the layer's own folders and those of the layers it uses.
#include "game/interface/CoastChart.h"
#include "game/view/GraphicsSettings.h"
#include "game/hunt/BeachGame.h"
