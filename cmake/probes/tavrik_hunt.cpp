// Never part of the build: compiled on the include root of the hunt by the
// tavrik_hunt_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (the online package). The headers before
// it show that the root holds the layer's own folders and those of the layers
// it uses.
#include "game/hunt/BeachGame.h"
#include "game/interface/CoastChart.h"
#include "sdk/orvane_account_client.h"
