# What `cmake --install` puts where (`make install` and `make deb` use it),
# and the Debian package made from it. Paths are relative to the prefix, so
# an installed tree works wherever it lies (DESTDIR, dpkg-deb -x).
include(GNUInstallDirs)

find_program(FOLIO_SCDOC scdoc REQUIRED)
find_program(FOLIO_GZIP gzip REQUIRED)
find_program(FOLIO_RSVG_CONVERT rsvg-convert REQUIRED)

set(FOLIO_MAINTAINER "Folio developers <folio@example.org>")
set(FOLIO_RELEASE_DATE "Wed, 23 Dec 2026 12:00:00 +0000")
set(FOLIO_FONT_LICENSE_SOURCE tools/magazine/FONT-LICENSE.txt)
set(FOLIO_SAMPLE_BUILD_DIR ${CMAKE_BINARY_DIR}/magazine)
set(FOLIO_GENERATED ${CMAKE_BINARY_DIR}/install)

# Compressed without a time stamp, as Debian wants documentation.
function(folio_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${FOLIO_GZIP} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# folio_install_program(TARGET): an installed command. It comes with its
# manual page, written in docs/man/TARGET.1.scd (@PROJECT_VERSION@ stands
# for the version), and its bash completion.
function(folio_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(scd ${FOLIO_GENERATED}/man/${target}.1.scd)
  set(page ${FOLIO_GENERATED}/man/${target}.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${target}.1.scd ${scd} @ONLY)
  add_custom_command(
    OUTPUT ${page}
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${FOLIO_SCDOC} ${scd} ${page}
    DEPENDS ${scd}
    COMMENT "Writing the manual page ${target}(1)"
    VERBATIM)
  folio_gzip(${page} ${page}.gz)
  add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(FOLIO_PROGRAM ${target})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/folio.bash-completion
                 ${FOLIO_GENERATED}/completions/${target} @ONLY)
  install(FILES ${FOLIO_GENERATED}/completions/${target}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endfunction()

folio_install_program(folio)
if(TARGET folio-window)
  install(TARGETS folio-window LIBRARY DESTINATION ${FOLIO_WINDOW_MODULE_INSTALL_DIR})
endif()
folio_install_program(folio-check)
folio_install_program(folio-export)
folio_install_program(folio-unpack)
folio_install_program(folio-make)

# The sample magazine, as the build writes it, without a result file that a
# run in the build folder may have left.
install(DIRECTORY ${FOLIO_SAMPLE_BUILD_DIR}/ DESTINATION ${FOLIO_SAMPLE_INSTALL_DIR}
        REGEX "/[aA][aA]\\.[aA][aA]$" EXCLUDE)

# The browser reader that make web builds (make install and make deb build
# it first), without its sample magazine: folio-export carries it into the
# sites it writes.
install(DIRECTORY ${FOLIO_WEB_SITE}/ DESTINATION ${FOLIO_READER_INSTALL_DIR} OPTIONAL
        PATTERN magazine EXCLUDE)

# The desktop entry: the menu, and "Open with Folio" for folders and archives.
install(FILES packaging/folio.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/folio.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The same icon drawn at the theme's usual sizes, for menus that take no SVG.
set(icons)
foreach(size 16 32 48 64 128 256)
  set(icon ${FOLIO_GENERATED}/icons/${size}/folio.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FOLIO_GENERATED}/icons/${size}
    COMMAND ${FOLIO_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${CMAKE_SOURCE_DIR}/packaging/folio.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/folio.svg
    VERBATIM)
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(folio_icons ALL DEPENDS ${icons})

# Copyright (the code's licence and the font's) and change log, in Debian's form.
file(READ ${CMAKE_SOURCE_DIR}/${FOLIO_FONT_LICENSE_SOURCE} FOLIO_FONT_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" FOLIO_FONT_LICENSE_TEXT "${FOLIO_FONT_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" FOLIO_FONT_LICENSE_TEXT "${FOLIO_FONT_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" FOLIO_FONT_LICENSE_TEXT "${FOLIO_FONT_LICENSE_TEXT}")
string(REPLACE "\n" "\n " FOLIO_FONT_LICENSE_TEXT " ${FOLIO_FONT_LICENSE_TEXT}")
configure_file(packaging/copyright.in ${FOLIO_GENERATED}/copyright @ONLY)
configure_file(packaging/changelog.in ${FOLIO_GENERATED}/changelog @ONLY)
folio_gzip(${FOLIO_GENERATED}/changelog ${FOLIO_GENERATED}/changelog.gz)
add_custom_target(folio_changelog ALL DEPENDS ${FOLIO_GENERATED}/changelog.gz)
install(FILES ${FOLIO_GENERATED}/copyright ${FOLIO_GENERATED}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/${FOLIO_FONT_LICENSE_SOURCE})

# `make deb`: the package, with its dependencies found by dpkg-shlibdeps from
# the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FOLIO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Folio brings DOS-era disk magazines back to life: full-screen pictures in
256 colours that fade in and out, an icon browser of articles, a text
panel with words that link to other articles. It runs the original
reader's logic on an emulated PC, in a desktop window or headless from a
script, and comes with a sample magazine.

folio-check reports what is missing or damaged in a magazine,
folio-export writes a static website of one, and folio-unpack and
folio-make turn a magazine into a folder of editable files (PNG pictures,
a PSF font, UTF-8 texts) and back, byte for byte.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
