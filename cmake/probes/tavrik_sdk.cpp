// Never part of the build: compiled on the include root of the online package
// by the tavrik_sdk_include_root_refuses_upward test, which passes only when
// the compiler cannot find the last header (the game's online nodes). The
// headers before it show that the root holds the layer's own folders and those
// of the layers it uses.
#include "sdk/orvane_account_client.h"
#include "engine/core/Node.h"
#include "game/online/TavrikCloudSave.h"
