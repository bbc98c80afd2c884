# What `cmake --install <build> --prefix DIR` (and `make install PREFIX=DIR`)
# puts under DIR, and nothing else:
#   bin/                the six programs and the two viewers
#   share/man/man1/     their manual pages
#   lib/systemd/user/   halyard.service, the resident as a user service
# DESTDIR is honoured as usual: the files go to $DESTDIR/DIR/..., while the
# unit file names DIR/bin/halyard. Test programs stay in the build tree.

include(${CMAKE_CURRENT_LIST_DIR}/installed.cmake)

foreach(program IN LISTS halyard_programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${HALYARD_INSTALL_BINDIR})
  else()
    message(WARNING "install: there is no target '${program}' yet; it will not be installed")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${HALYARD_INSTALL_MANDIR})
endforeach()

# The unit file is configured when it is installed, not when the build is
# configured: `cmake --install --prefix DIR` chooses the prefix only then,
# and ExecStart must name the halyard that lands in DIR/bin. Within the
# install script CMAKE_INSTALL_PREFIX is the prefix in force for this install.
set(halyard_unit_template ${PROJECT_SOURCE_DIR}/halyard/posix/halyard.service.in)
install(CODE "
  set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/${HALYARD_INSTALL_UNITDIR}\")
  set(unit_file \"\$ENV{DESTDIR}\${unit_dir}/${HALYARD_INSTALL_UNIT}\")
  message(STATUS \"Installing: \${unit_file}\")
  configure_file(\"${halyard_unit_template}\" \"\${unit_file}\" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit_file}\")
")
