# Checks that the top folders of the tree are layers: a file includes headers
# of its own folder and of the layers below only, and a folder's CMake files
# link only libraries of the layers below. Folders of one rank are siblings
# and do not reach each other. The stream library's own folders are checked
# as layers too (vidlink/CheckLayers.cmake).
#
#   cmake -P cmake/CheckLayers.cmake
#
# The build runs it on every build, so an include or link that points back up
# fails the build where it is written.
cmake_minimum_required(VERSION 3.25)

# platform: stand-ins for the platform services; common: modules every
# program shares; vidlink: the stream library; engines: servers and players
# built on both; then the programs, the tests and the benchmarks.
set(folders platform common vidlink engines client tools replayer hosts tests bench)
set(rank_platform 1)
set(rank_common 2)
set(rank_vidlink 3)
set(rank_engines 4)
set(rank_client 5)
set(rank_tools 5)
set(rank_replayer 5)
set(rank_hosts 5)
set(rank_tests 6)
set(rank_bench 7)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(problems "")

# A header name may live in several folders (each program has its own
# CMainFrame.h); an include finds the one of its own folder first.
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE headers RELATIVE "${root}/${folder}" "${root}/${folder}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    list(APPEND "homes_${name}" ${folder})
    set("in_${folder}_${name}" TRUE)
  endforeach()
  file(GLOB_RECURSE lists "${root}/${folder}/CMakeLists.txt" "${root}/${folder}/*.cmake")
  foreach(list_file IN LISTS lists)
    file(STRINGS "${list_file}" defs REGEX "add_(library|executable)\\(")
    foreach(line IN LISTS defs)
      string(REGEX REPLACE ".*add_(library|executable)\\(([A-Za-z0-9_]+).*" "\\2" target "${line}")
      set("target_home_${target}" ${folder})
    endforeach()
  endforeach()
endforeach()

foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources "${root}/${folder}/*.h" "${root}/${folder}/*.cpp")
  foreach(file IN LISTS sources)
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      get_filename_component(name "${header}" NAME)
      if(in_${folder}_${name} OR NOT DEFINED "homes_${name}")
        continue()
      endif()
      foreach(to IN LISTS "homes_${name}")
        if(NOT rank_${to} LESS rank_${folder})
          file(RELATIVE_PATH shown "${root}" "${file}")
          string(APPEND problems "\n  ${shown} includes ${to}/.../${name}")
        endif()
      endforeach()
    endforeach()
  endforeach()

  file(GLOB_RECURSE lists "${root}/${folder}/CMakeLists.txt" "${root}/${folder}/*.cmake")
  foreach(list_file IN LISTS lists)
    file(STRINGS "${list_file}" lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(REGEX MATCHALL "[A-Za-z0-9_]+" words "${line}")
      foreach(word IN LISTS words)
        if(NOT DEFINED "target_home_${word}")
          continue()
        endif()
        set(to "${target_home_${word}}")
        if(NOT to STREQUAL folder AND NOT rank_${to} LESS rank_${folder})
          file(RELATIVE_PATH shown "${root}" "${list_file}")
          string(APPEND problems "\n  ${shown} links ${to}'s ${word}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "A folder reaches up or sideways:${problems}")
endif()
include("${root}/vidlink/CheckLayers.cmake")
