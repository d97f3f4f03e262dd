// The environment every test program runs in, set before main: no sound
// device, and under the sanitizers a software GL driver that draws on the
// test's own thread. Its fifteen rasteriser threads and its shader-cache
// thread, winding down at exit, crashed the leak checker's tracer now and then
// ("Tracer caught signal 11") after a drawing test had passed. A value already
// set outside (to try another driver by hand) is kept.
//
// It is set here rather than as a CTest property because the test discovery
// passes a property's list to the discovered tests only up to its first item.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#ifdef TAVRIK_SANITIZED_TESTS
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
  }
};

const TestEnvironment environment;

}  // namespace
