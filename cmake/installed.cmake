# Where an install puts what, relative to its prefix: read by the install
# rules (install.cmake) and by the uninstall script (uninstall.cmake).
set(HALYARD_INSTALL_BINDIR "bin")
set(HALYARD_INSTALL_MANDIR "share/man/man1")
set(HALYARD_INSTALL_UNITDIR "lib/systemd/user")
set(HALYARD_INSTALL_UNIT "halyard.service")

set(halyard_programs keystow keyplay pbkconv aptconv isolder halyard pbkdump aptdump)
