# Dependencies of the browser build. Emscripten's toolchain searches only its
# own sysroot, so the header-only libraries Debian ships (nlohmann-json, glm,
# stb, tinygltf) are reached through a folder of links in the build tree that
# holds nothing else: /usr/include itself never comes onto the include path,
# so the host's C library headers cannot mix with Emscripten's.
set(TAVRIK_WEB_INCLUDE "${PROJECT_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${TAVRIK_WEB_INCLUDE}")
foreach(_entry nlohmann glm stb tiny_gltf.h stb/stb_image.h stb/stb_image_write.h stb/stb_truetype.h)
  get_filename_component(_name "${_entry}" NAME)
  if(NOT EXISTS "/usr/include/${_entry}")
    message(FATAL_ERROR "The browser build needs /usr/include/${_entry} (scripts/setup-web.sh installs it).")
  endif()
  file(CREATE_LINK "/usr/include/${_entry}" "${TAVRIK_WEB_INCLUDE}/${_name}" SYMBOLIC)
endforeach()

# Emscripten 3.1.6's libc++ has coroutines only under std::experimental.
configure_file("${PROJECT_SOURCE_DIR}/engine/platform/web/compat/coroutine" "${TAVRIK_WEB_INCLUDE}/coroutine" COPYONLY)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${TAVRIK_WEB_INCLUDE}")
set(GLM_INCLUDE_DIR "${TAVRIK_WEB_INCLUDE}")
# tinygltf and stb are compiled into the engine from their headers
# (engine/render/web), so no libraries are linked for them.
set(TINYGLTF_LIBRARY "")
set(STB_LIBRARY "")

# Exceptions thrown and caught inside the game (the JSON and model readers)
# stay caught in the browser too.
# Coroutines hand control on by tail calls (symmetric transfer), a WebAssembly
# feature every current browser has.
add_compile_options(-fexceptions -mtail-call -Wno-deprecated-experimental-coroutine)
# Only those: Emscripten 3.1.6's compiler turns ordinary calls in tail
# position into tail calls that lose arguments passed by value through the
# caller's stack (a string_view handed on in `return f(member)` arrived as
# another value: the user folder joined to itself), so ordinary calls are
# never made tail calls; the coroutines' hand-overs still are.
add_compile_options(-fno-optimize-sibling-calls)
add_link_options(-mtail-call)
# The C++20 pieces Emscripten's libc++ lacks (bit_cast, floating-point
# to_chars / from_chars), seen by every file of the browser build.
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/engine/platform/web/compat/tavrik_web_compat.h")
