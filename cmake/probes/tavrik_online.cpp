// Never part of the build: compiled on the include root of the game's online
// nodes by the tavrik_online_include_root_refuses_upward test, which passes
// only when the compiler cannot find the last header (the services). The
// headers before it show that the root holds the layer's own folders and those
// of the layers it uses.
#include "game/online/TavrikCloudSave.h"
#include "sdk/orvane_account_client.h"
#include "services/LocalHttpServer.h"
