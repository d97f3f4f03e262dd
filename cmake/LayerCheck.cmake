# Holds every quoted #include of the layer folders to the table in
# Layers.cmake: a file may include its own layer and the layers it USES.
# An include of another project folder (tests, tools, app, ...) from a layer
# is refused as well. Run as a test (layer_includes), or by hand:
#   cmake -DSOURCE_DIR=<repository> -P cmake/LayerCheck.cmake
# Includes without a folder ("Sha256.h") are the including file's
# neighbours and always allowed.
# The compiler holds the layers too (each layer library's include root,
# tavrik_include_root in cmake/Modules.cmake), stopping at the first upward
# include; this scan names all of them, with what the layer may use instead.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "LayerCheck.cmake needs -DSOURCE_DIR=<repository root>")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")

set(_top_folders engine game sdk services tools app tests bench fuzz web)
get_property(_names GLOBAL PROPERTY TAVRIK_LAYER_NAMES)

# Every source file of every layer, once.
set(_files "")
foreach(name IN LISTS _names)
  get_property(folders GLOBAL PROPERTY TAVRIK_LAYER_${name}_FOLDERS)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${SOURCE_DIR}/${folder}")
      file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
           "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inc")
      list(APPEND _files ${found})
    elseif(EXISTS "${SOURCE_DIR}/${folder}")
      list(APPEND _files "${folder}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _files)
list(SORT _files)

# What each layer may use, as folders, for the message.
foreach(name IN LISTS _names)
  get_property(uses GLOBAL PROPERTY TAVRIK_LAYER_${name}_USES)
  set(allowed "")
  foreach(used IN LISTS uses)
    get_property(folders GLOBAL PROPERTY TAVRIK_LAYER_${used}_FOLDERS)
    list(APPEND allowed ${folders})
  endforeach()
  if(allowed)
    list(JOIN allowed ", " _allowed_${name})
  else()
    set(_allowed_${name} "nothing of the project beyond itself")
  endif()
endforeach()

set(_faults 0)
set(_checked 0)
foreach(file IN LISTS _files)
  tavrik_layer_of("${file}" layer)
  if(NOT layer)
    continue()
  endif()
  get_property(uses GLOBAL PROPERTY TAVRIK_LAYER_${layer}_USES)
  get_property(label GLOBAL PROPERTY TAVRIK_LAYER_${layer}_LABEL)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  math(EXPR _checked "${_checked} + 1")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()
    endif()
    string(REGEX REPLACE "/.*$" "" top "${included}")
    tavrik_layer_of("${included}" target_layer)
    if(NOT target_layer)
      if(top IN_LIST _top_folders)
        message(NOTICE "${file} includes ${included}: ${label} may use only ${_allowed_${layer}}")
        math(EXPR _faults "${_faults} + 1")
      endif()
      continue()
    endif()
    if(target_layer STREQUAL layer OR target_layer IN_LIST uses)
      continue()
    endif()
    message(NOTICE "${file} includes ${included}: ${label} may use only ${_allowed_${layer}}")
    math(EXPR _faults "${_faults} + 1")
  endforeach()
endforeach()

if(_faults GREATER 0)
  message(FATAL_ERROR "${_faults} include(s) against the layers (cmake/Layers.cmake)")
endif()
message(STATUS "The layers hold: ${_checked} files checked")
