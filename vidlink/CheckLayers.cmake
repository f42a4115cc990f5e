# Checks that the stream library's folders are layers: a file includes
# headers of its own folder and of the layers below only, and a folder's
# CMakeLists.txt links only the libraries of the layers below (so there is
# no ring of static libraries). Folders of one rank are siblings and do not
# reach each other. The public header api/Vidlink.h declares only what the
# callers share with every layer; anyone may include it.
#
#   cmake -P vidlink/CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)

set(layers core protocol record media control sources api)
set(rank_core 1)
set(rank_protocol 2)
set(rank_record 3)
set(rank_media 3)
set(rank_control 3)
set(rank_sources 4)
set(rank_api 5)

set(root "${CMAKE_CURRENT_LIST_DIR}")
set(problems "")

foreach(layer IN LISTS layers)
  file(GLOB headers RELATIVE "${root}/${layer}" "${root}/${layer}/*.h")
  foreach(header IN LISTS headers)
    if(DEFINED "home_${header}")
      string(APPEND problems "\n  ${header} is in both ${home_${header}} and ${layer}")
    endif()
    set("home_${header}" ${layer})
  endforeach()
endforeach()

foreach(layer IN LISTS layers)
  file(GLOB sources "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")
  foreach(file IN LISTS sources)
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(header STREQUAL "Vidlink.h" OR NOT DEFINED "home_${header}")
        continue()
      endif()
      set(to "${home_${header}}")
      if(NOT to STREQUAL layer AND NOT rank_${to} LESS rank_${layer})
        file(RELATIVE_PATH name "${root}" "${file}")
        string(APPEND problems "\n  ${name} includes ${to}/${header}")
      endif()
    endforeach()
  endforeach()

  file(READ "${root}/${layer}/CMakeLists.txt" lists)
  string(REGEX MATCHALL "vimra_vidlink_[a-z]+" linked "${lists}")
  list(REMOVE_DUPLICATES linked)
  foreach(target IN LISTS linked)
    string(REPLACE "vimra_vidlink_" "" to "${target}")
    if(to STREQUAL "headers" OR to STREQUAL layer)
      continue()
    endif()
    if(NOT DEFINED rank_${to} OR NOT rank_${to} LESS rank_${layer})
      string(APPEND problems "\n  ${layer}/CMakeLists.txt links ${target}")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "vidlink: a layer reaches up or sideways:${problems}")
endif()
message(STATUS "vidlink: every include and link points down")
