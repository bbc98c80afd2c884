# cmake -DPREFIX=DIR -P cmake/uninstall.cmake (make uninstall PREFIX=DIR):
# removes from DIR (below $DESTDIR, when set) the files that an install into
# DIR puts there, and nothing else; directories stay, as others' files may
# share them.
if(NOT PREFIX)
  message(FATAL_ERROR "uninstall: give the prefix of the install, -DPREFIX=DIR")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/installed.cmake)
set(root "$ENV{DESTDIR}${PREFIX}")
set(files "${root}/${HALYARD_INSTALL_UNITDIR}/${HALYARD_INSTALL_UNIT}")
foreach(program IN LISTS halyard_programs)
  list(APPEND files "${root}/${HALYARD_INSTALL_BINDIR}/${program}"
       "${root}/${HALYARD_INSTALL_MANDIR}/${program}.1")
endforeach()
set(removed 0)
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    message(STATUS "Removed: ${file}")
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()
message(STATUS "Uninstalled ${removed} files from ${root}")
