# Each library is one folder: every .cpp under it is compiled, so adding a
# class never needs an edit here. Files under a "gl", "sdl" or "desktop"
# folder belong to the desktop back end and are excluded unless asked for.
#
# A library offers the repository root as its include path, except to a
# target whose TAVRIK_INCLUDE_ROOT property names a narrower root: every
# layer library (a row of cmake/Layers.cmake) gets one as it is made (see
# tavrik_include_root), so it sees only the folders its layer may use; the
# targets in no layer (tests, bench, fuzz, tools, app) keep the whole tree.
set(_tavrik_root_genex
    "$<IF:$<BOOL:$<TARGET_PROPERTY:TAVRIK_INCLUDE_ROOT>>,$<TARGET_PROPERTY:TAVRIK_INCLUDE_ROOT>,${PROJECT_SOURCE_DIR}>")
function(tavrik_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXCLUDE;DEFS;INCLUDES" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${_tavrik_root_genex}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_definitions(${name} PUBLIC ${ARG_DEFS})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${_tavrik_root_genex}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    target_compile_definitions(${name} INTERFACE ${ARG_DEFS})
    target_include_directories(${name} INTERFACE ${ARG_INCLUDES})
  endif()
  tavrik_layer_of_target(${name} layer)
  if(layer)
    tavrik_include_root(${name} ${layer})
  endif()
endfunction()

# Gives <target> the include root of <layer>: a folder in the build tree
# mirroring the repository with only the folders the layer may use
# (tavrik_layer_sight), so that an #include of any other folder fails to
# compile ("No such file or directory"). A visible folder is one link unless
# a hidden one is nested in it; then it is a real folder holding a link per
# entry, down to where the hidden folder is left out. Those folders are
# listed with CONFIGURE_DEPENDS, so a header added beside them reconfigures
# the build and appears in the root. The root is made anew at every
# configure, so it never keeps an entry the table no longer grants.
# The browser build's compatibility header is forced into every file by the
# toolchain rather than included by the code, so every root holds it there.
function(tavrik_include_root target layer)
  set(root "${PROJECT_BINARY_DIR}/layer-include/${layer}")
  tavrik_layer_sight(${layer} visible hidden)
  if(TAVRIK_WEB)
    list(APPEND visible engine/platform/web/compat)
  endif()
  # A folder before the folders inside it: a link made for it holds them.
  list(SORT visible)
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(folder IN LISTS visible)
    _tavrik_mirror("${root}" "${folder}" "${hidden}")
  endforeach()
  set_target_properties(${target} PROPERTIES TAVRIK_INCLUDE_ROOT "${root}")
endfunction()

function(_tavrik_mirror root path hidden)
  if(EXISTS "${root}/${path}" OR NOT EXISTS "${PROJECT_SOURCE_DIR}/${path}")
    return()
  endif()
  set(split FALSE)
  foreach(h IN LISTS hidden)
    string(FIND "${h}" "${path}/" at)
    if(at EQUAL 0)
      set(split TRUE)
    endif()
  endforeach()
  if(NOT split)
    get_filename_component(parent "${root}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${path}" "${root}/${path}" SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY "${root}/${path}")
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}"
       "${PROJECT_SOURCE_DIR}/${path}/*")
  foreach(entry IN LISTS entries)
    if(NOT entry IN_LIST hidden)
      _tavrik_mirror("${root}" "${entry}" "${hidden}")
    endif()
  endforeach()
endfunction()
