// Never part of the build: compiled on the include root of the shell by the
// tavrik_shell_include_root_refuses_upward test, which passes only when the
// compiler cannot find the last header (a test helper, in no layer). The
// headers before it show that the root holds the layer's own folders and those
// of the layers it uses.
#include "game/shell/Boot.h"
#include "game/online/TavrikCloudSave.h"
#include "tests/support/ScopedUserFolder.h"
