# Files that ship beside the programs in the program folder (build/bin).
#
#   vimra_program_files(<target> [KEEP files...] [REFRESH files...])
#
# KEEP files hold what the user sets (config.ini, a tool's own ini file):
# they are copied only when the program folder has no file of that name, so
# a user's file is never replaced. REFRESH files are ours (the language
# files): they follow the source tree. Both are copied at build time by the
# script build/ship/<target>.cmake, which a test can run as well to lay out
# a fresh program folder:  cmake -DDEST=<folder> -P build/ship/<target>.cmake
function(vimra_program_files target)
  cmake_parse_arguments(SHIP "" "" "KEEP;REFRESH" ${ARGN})
  set(keep "")
  foreach(f IN LISTS SHIP_KEEP)
    get_filename_component(f "${f}" ABSOLUTE)
    list(APPEND keep "${f}")
  endforeach()
  set(refresh "")
  foreach(f IN LISTS SHIP_REFRESH)
    get_filename_component(f "${f}" ABSOLUTE)
    list(APPEND refresh "${f}")
  endforeach()
  set(script "${CMAKE_BINARY_DIR}/ship/${target}.cmake")
  file(WRITE "${script}"
    "set(KEEP [==[${keep}]==])\n"
    "set(REFRESH [==[${refresh}]==])\n"
    "include([==[${CMAKE_SOURCE_DIR}/cmake/ShipFiles.cmake]==])\n")
  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} -DDEST=${CMAKE_RUNTIME_OUTPUT_DIRECTORY} -P "${script}"
    DEPENDS ${keep} ${refresh}
    COMMENT "Program folder files of ${target}" VERBATIM)
endfunction()
