# The generated header folio/build_info.h: the project's version and the
# installed layout, for every program that prints or needs them.
include(GNUInstallDirs)
set(FOLIO_SAMPLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/folio/magazine)
# Relative, so that an installed tree still works when it is moved or
# unpacked elsewhere (`cmake --install --prefix`, DESTDIR, dpkg-deb -x).
file(RELATIVE_PATH FOLIO_SAMPLE_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/folio/magazine)
# The browser reader that folio-export carries into sites.
set(FOLIO_READER_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/folio/reader)
file(RELATIVE_PATH FOLIO_READER_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/folio/reader)
# The window module's folder, relative to the program's, and what marks a
# module as belonging to this build.
# A private module: lib/folio/, not the multiarch folder of shared libraries.
set(FOLIO_WINDOW_MODULE_INSTALL_DIR lib/folio)
file(RELATIVE_PATH FOLIO_WINDOW_MODULE_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${FOLIO_WINDOW_MODULE_INSTALL_DIR})
set(FOLIO_BUILD_MARK "${PROJECT_VERSION} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_BUILD_TYPE} sanitize=${FOLIO_SANITIZE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info.h.in
               ${CMAKE_BINARY_DIR}/generated/folio/build_info.h @ONLY)
add_library(folio_build_info INTERFACE)
target_include_directories(folio_build_info INTERFACE ${CMAKE_BINARY_DIR}/generated)
