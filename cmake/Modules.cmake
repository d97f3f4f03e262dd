# Each library is one folder: every .cpp under it is compiled, so adding a
# class never needs an edit here. Files under a "gl", "sdl" or "desktop"
# folder belong to the desktop back end and are excluded unless asked for.
#
# A library offers the repository root as its include path, except to a
# target whose TAVRIK_INCLUDE_ROOT property names a narrower root (see
# tavrik_include_root): that target sees only the folders its layer may use.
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
endfunction()

# Gives <target> an include root of its own in the build tree holding links to
# only the given folders of the repository, so that an #include of any other
# folder fails to compile ("No such file or directory").
# The browser build's compatibility header is forced into every file by the
# toolchain rather than included by the code, so every root holds it there.
function(tavrik_include_root target)
  set(root "${PROJECT_BINARY_DIR}/layer-include/${target}")
  set(folders ${ARGN})
  if(TAVRIK_WEB)
    list(APPEND folders engine/platform/web/compat)
  endif()
  foreach(folder IN LISTS folders)
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT IS_SYMLINK "${root}/${folder}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES TAVRIK_INCLUDE_ROOT "${root}")
endfunction()
