// Never part of the build: compiled on the include root of the services by the
// tavrik_services_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (the shell). The headers before it show
// that the root holds the layer's own folders and those of the layers it uses.
#include "services/LocalHttpServer.h"
#include "sdk/orvane_account_client.h"
#include "game/shell/Boot.h"
