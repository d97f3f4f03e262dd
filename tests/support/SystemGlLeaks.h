#pragma once
// For test and benchmark programs that open a GL window: the system's GL,
// X and desktop-bus libraries keep a few allocations until the process ends;
// they are not ours. Their drivers are also unloaded when the window closes,
// which would leave the leak checker without names to match, so such programs
// keep every library they loaded resident (pin_loaded_libraries).
// Include in exactly one .cpp of a program.
#include <dlfcn.h>
#include <link.h>

// The leak checker's own hook, so the name is reserved by design.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLdispatch.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libX11.so\n"
         "leak:libxcb\n"
         "leak:libfontconfig\n";
}

inline void pin_loaded_libraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
