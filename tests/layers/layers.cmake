# Which layer may include which: run as
#   cmake -DROOT=<source tree> [-DEXPECT=<violations>] -P layers.cmake
# It reads every #include of the sources under ROOT's layer folders and fails on
# one that crosses a layer the wrong way (or, with EXPECT, unless exactly that many
# are found: the planted tree proves the check still bites).
#
#   platform/  the platform only
#   iface/     nothing of ours: the contract stands alone
#   routines/  platform/, iface/
#   plugin/    platform/, iface/, routines/ and its own folders
#   suite/     platform/, iface/, routines/ and itself; the plug-in only through dlopen
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "layers.cmake: ROOT is not set")
endif()
if(NOT DEFINED EXPECT)
  set(EXPECT 0)
endif()

# The first folder of an include path, for the paths of our own tree.
set(plugin_areas host data screens banks custody)
set(allowed_platform platform)
set(allowed_iface iface)
set(allowed_routines platform iface routines)
set(allowed_plugin platform iface routines plugin ${plugin_areas})
set(allowed_suite platform iface routines suite)
set(ours platform iface routines plugin suite ${plugin_areas})

set(found 0)
foreach(layer platform iface routines plugin suite)
  file(GLOB_RECURSE sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.c)
  foreach(src ${sources})
    file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX MATCH "[\"<]([^\">]+)[\">]" _ "${line}")
      set(path "${CMAKE_MATCH_1}")
      string(REGEX MATCH "^([^/]+)/" _ "${path}")
      set(top "${CMAKE_MATCH_1}")
      if(top STREQUAL "" OR NOT top IN_LIST ours)
        continue()   # Qt, the system, or a file beside the includer
      endif()
      if(NOT top IN_LIST allowed_${layer})
        file(RELATIVE_PATH rel ${ROOT} ${src})
        message("forbidden include: ${rel} (${layer}/) includes \"${path}\"")
        math(EXPR found "${found} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(NOT found EQUAL EXPECT)
  message(FATAL_ERROR "layers: ${found} forbidden includes (expected ${EXPECT})")
endif()
message("layers: ${found} forbidden includes, as expected")
