# Copies shipped files into the program folder DEST (see ProgramFolder.cmake):
# the KEEP files only where no file of their name is there yet, readable by
# their owner only since the programs keep settings in them; the REFRESH
# files whenever they differ from the source tree.
cmake_minimum_required(VERSION 3.25)

if(NOT DEST)
  message(FATAL_ERROR "ShipFiles: DEST (the program folder) is not set")
endif()
file(MAKE_DIRECTORY "${DEST}")

foreach(f IN LISTS KEEP)
  get_filename_component(name "${f}" NAME)
  # A link, even a broken one, is the user's too.
  if(NOT EXISTS "${DEST}/${name}" AND NOT IS_SYMLINK "${DEST}/${name}")
    file(COPY "${f}" DESTINATION "${DEST}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endforeach()

foreach(f IN LISTS REFRESH)
  get_filename_component(name "${f}" NAME)
  file(COPY_FILE "${f}" "${DEST}/${name}" ONLY_IF_DIFFERENT)
endforeach()
