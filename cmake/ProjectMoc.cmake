# moc as AUTOMOC runs it, given the include folders of this project's source and build trees only.
#
# AUTOMOC passes moc every include folder of a target, Qt's among them, and moc reads every header
# it finds that a file includes: for each file it runs on it went through the toolkit's headers
# again, nearly all of its time (20 of the 21 seconds moc took in a build from nothing). What moc
# needs of a file here is in the file and this project's own headers: its output is the same
# without Qt's (compared on each file here), but for an #include of a Qt header it adds for
# a type it saw declared there, which the sources include themselves where they use the type.
#
# demopanel_use_project_moc() gives every AUTOMOC target in the project the wrapper below; where the
# build host has no POSIX shell, moc runs as AUTOMOC calls it.
function(demopanel_use_project_moc)
  if(NOT CMAKE_HOST_UNIX OR NOT TARGET Qt6::moc)
    return()
  endif()
  foreach(dir IN ITEMS "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
    if(dir MATCHES "'")
      return() # the wrapper quotes the folders in single quotes
    endif()
  endforeach()
  # The folders are filled in here (@...@), moc's path by file(GENERATE) (the generator expression).
  string(CONFIGURE [[#!/bin/sh
# moc with only the include folders (-I) in this project's source and build trees; written by
# cmake/ProjectMoc.cmake, which says why.
src='@PROJECT_SOURCE_DIR@' bin='@PROJECT_BINARY_DIR@'
for arg do
  shift
  case $arg in
    -I"$src" | -I"$src"/* | -I"$bin" | -I"$bin"/*) set -- "$@" "$arg" ;;
    -I*) ;;
    *) set -- "$@" "$arg" ;;
  esac
done
exec '$<TARGET_FILE:Qt6::moc>' "$@"
]] script @ONLY)
  set(wrapper "${PROJECT_BINARY_DIR}/moc-project-includes")
  file(GENERATE OUTPUT "${wrapper}" CONTENT "${script}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _demopanel_set_moc("${PROJECT_SOURCE_DIR}" "${wrapper}")
endfunction()

function(_demopanel_set_moc dir wrapper)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE "${wrapper}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _demopanel_set_moc("${sub}" "${wrapper}")
  endforeach()
endfunction()
