# The code's layers, lowest first. Each layer is one library (two for the
# back ends: the desktop's and the browser's) and the folders it is built
# from; it may include and link only itself and the layers after USES.
# A folder belongs to the layer naming its longest matching prefix, so
# engine/data is carved out of engine, and the back-end folders out of both.
#
#   engine_data       engine/data                  what the voyage model may use
#   engine            engine/*                     the platform layer without a window
#   engine_desktop    engine/*/gl, */sdl, ...      the SDL2/OpenGL back ends (engine_web in the browser)
#   tavrik_model      game/model                   plain objects, no nodes
#   tavrik_art        game/art                     the art and the animated shark model
#   tavrik_lab        game/lab                     the shark lab scene
#   tavrik_view       game/view
#   tavrik_interface  game/interface
#   tavrik_hunt       game/hunt
#   tavrik_sdk        sdk                          the online package
#   tavrik_online     game/online
#   tavrik_services   services
#   tavrik_shell      game/shell                   the shell: the start-up assembly and the main scene
#
# The table is read three times. At configure time every layer library gets
# an include root of its own built from it (tavrik_include_root in
# cmake/Modules.cmake): a tree of links holding only the layer's folders and
# those of the layers it USES, so that an upward #include does not compile
# (one probe per layer shows it: cmake/probes/<layer>.cpp). Also at configure
# time every library's link list is held to it (tavrik_check_layer_links).
# And the layer_includes test (cmake/LayerCheck.cmake) holds every #include
# to it, naming each fault in words. It is plain CMake so that the check
# script can include it in script mode.

set(TAVRIK_LAYER_NAMES "")

# tavrik_layer(<name> <what it is called in messages> [TARGETS ...] FOLDERS ... [USES ...])
function(tavrik_layer name label)
  cmake_parse_arguments(ARG "" "" "TARGETS;FOLDERS;USES" ${ARGN})
  if(NOT ARG_TARGETS)
    set(ARG_TARGETS ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVRIK_LAYER_NAMES ${name})
  set_property(GLOBAL PROPERTY TAVRIK_LAYER_${name}_LABEL "${label}")
  set_property(GLOBAL PROPERTY TAVRIK_LAYER_${name}_TARGETS ${ARG_TARGETS})
  set_property(GLOBAL PROPERTY TAVRIK_LAYER_${name}_FOLDERS ${ARG_FOLDERS})
  set_property(GLOBAL PROPERTY TAVRIK_LAYER_${name}_USES ${ARG_USES})
endfunction()

set(_backend_folders engine/render/gl engine/ui/gl engine/audio/desktop engine/platform/sdl engine/os/sdl engine/input/sdl)
set(_engine engine engine_data)
set(_game_core tavrik_model ${_engine})

tavrik_layer(engine_data "engine/data" FOLDERS engine/data)
tavrik_layer(engine "the engine" FOLDERS engine USES engine_data)
tavrik_layer(engine_desktop "the engine's back ends" TARGETS engine_desktop engine_web
  FOLDERS ${_backend_folders} USES ${_engine})
tavrik_layer(tavrik_model "the model" FOLDERS game/model USES engine_data)
tavrik_layer(tavrik_art "the art" FOLDERS game/art USES ${_game_core})
tavrik_layer(tavrik_lab "the shark lab" FOLDERS game/lab USES tavrik_art ${_game_core})
tavrik_layer(tavrik_view "the view" FOLDERS game/view USES tavrik_art ${_game_core})
tavrik_layer(tavrik_interface "the interface" FOLDERS game/interface USES tavrik_view tavrik_art ${_game_core})
tavrik_layer(tavrik_hunt "the hunt" FOLDERS game/hunt USES tavrik_interface tavrik_view tavrik_art ${_game_core})
tavrik_layer(tavrik_sdk "the online package" FOLDERS sdk USES ${_engine})
tavrik_layer(tavrik_online "the game's online nodes" FOLDERS game/online
  USES tavrik_sdk tavrik_hunt tavrik_interface tavrik_view tavrik_art ${_game_core})
tavrik_layer(tavrik_services "the services" FOLDERS services USES tavrik_sdk ${_engine})
tavrik_layer(tavrik_shell "the shell" FOLDERS game/shell
  USES tavrik_online tavrik_lab tavrik_sdk tavrik_hunt tavrik_interface tavrik_view tavrik_art ${_game_core})

# What a layer's include root holds: <visible> the folders of the layer and
# of the layers it USES, <hidden> every other layer's folders (those nested
# in a visible folder are left out of the root, as engine/render/gl is out of
# the engine's).
function(tavrik_layer_sight name visible hidden)
  get_property(names GLOBAL PROPERTY TAVRIK_LAYER_NAMES)
  get_property(uses GLOBAL PROPERTY TAVRIK_LAYER_${name}_USES)
  set(seen "")
  set(unseen "")
  foreach(other IN LISTS names)
    get_property(folders GLOBAL PROPERTY TAVRIK_LAYER_${other}_FOLDERS)
    if(other STREQUAL name OR other IN_LIST uses)
      list(APPEND seen ${folders})
    else()
      list(APPEND unseen ${folders})
    endif()
  endforeach()
  set(${visible} "${seen}" PARENT_SCOPE)
  set(${hidden} "${unseen}" PARENT_SCOPE)
endfunction()

# The layer a library target is, empty for a target in no row.
function(tavrik_layer_of_target target out)
  get_property(names GLOBAL PROPERTY TAVRIK_LAYER_NAMES)
  foreach(name IN LISTS names)
    get_property(targets GLOBAL PROPERTY TAVRIK_LAYER_${name}_TARGETS)
    if(target IN_LIST targets)
      set(${out} "${name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The layer a source path (relative to the repository root) belongs to, by
# the longest folder prefix; empty when it is in none (tests, tools, app, ...).
function(tavrik_layer_of path out)
  get_property(names GLOBAL PROPERTY TAVRIK_LAYER_NAMES)
  set(best "")
  set(best_length 0)
  foreach(name IN LISTS names)
    get_property(folders GLOBAL PROPERTY TAVRIK_LAYER_${name}_FOLDERS)
    foreach(folder IN LISTS folders)
      string(LENGTH "${folder}" length)
      if(path STREQUAL folder OR path MATCHES "^${folder}/")
        if(length GREATER best_length)
          set(best "${name}")
          set(best_length ${length})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Every layer library links only layers it may use; a link upward stops the
# configure with the offending pair named.
function(tavrik_check_layer_links)
  get_property(names GLOBAL PROPERTY TAVRIK_LAYER_NAMES)
  set(layer_targets "")
  foreach(name IN LISTS names)
    get_property(targets GLOBAL PROPERTY TAVRIK_LAYER_${name}_TARGETS)
    foreach(t IN LISTS targets)
      set(_owner_${t} ${name})
      list(APPEND layer_targets ${t})
    endforeach()
  endforeach()
  foreach(name IN LISTS names)
    get_property(targets GLOBAL PROPERTY TAVRIK_LAYER_${name}_TARGETS)
    get_property(uses GLOBAL PROPERTY TAVRIK_LAYER_${name}_USES)
    get_property(label GLOBAL PROPERTY TAVRIK_LAYER_${name}_LABEL)
    foreach(t IN LISTS targets)
      if(NOT TARGET ${t})
        continue()
      endif()
      get_target_property(type ${t} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${t} LINK_LIBRARIES)
      endif()
      get_target_property(interface_links ${t} INTERFACE_LINK_LIBRARIES)
      foreach(dep IN LISTS links interface_links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
        if(NOT dep IN_LIST layer_targets)
          continue()
        endif()
        set(dep_layer ${_owner_${dep}})
        if(NOT dep_layer STREQUAL name AND NOT dep_layer IN_LIST uses)
          message(FATAL_ERROR "${t} links ${dep}: ${label} may use only ${uses}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
