# The generated header folio/build_info.h: the project's version and the
# installed layout, for every program that prints or needs them.
include(GNUInstallDirs)
set(FOLIO_SAMPLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/folio/magazine)
# Relative, so that an installed tree still works when it is moved or
# unpacked elsewhere (`cmake --install --prefix`, DESTDIR, dpkg-deb -x).
file(RELATIVE_PATH FOLIO_SAMPLE_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/folio/magazine)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info.h.in
               ${CMAKE_BINARY_DIR}/generated/folio/build_info.h @ONLY)
add_library(folio_build_info INTERFACE)
target_include_directories(folio_build_info INTERFACE ${CMAKE_BINARY_DIR}/generated)
