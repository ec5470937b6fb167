# The Debian package, built by `cpack -G DEB` in the build folder:
# sonavel_<version>_<arch>.deb with everything the project installs.

set(SONAVEL_MAINTAINER "Sonavel authors <authors@sonavel.org>")
execute_process(COMMAND date -u -R -d "${SONAVEL_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE SONAVEL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)

# Debian's documentation of a package: copyright and changelog in
# /usr/share/doc/sonavel, the changelog compressed when the package is made.
set(SONAVEL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sonavel)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog
  DESTINATION ${SONAVEL_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${SONAVEL_PRODUCT_NAME} authors")
set(CPACK_PACKAGE_CONTACT "${SONAVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio test signal generator")
# Lines of the long description stay within 80 columns; an empty line is " .".
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Sonavel generates audio test signals for checking speakers, rooms,"
  "amplifiers and audio pipelines: a constant tone or a linear sweep, as a"
  "sine, square or triangular wave, at a level in dB below full scale."
  "."
  "The signal is 16-bit mono PCM at 44100 samples per second, computed in"
  "full before it plays, so every sample is exact and a looped signal"
  "repeats without a seam. It plays once or looped on an output of the"
  "desktop's sound server (PulseAudio, or PipeWire through its PulseAudio"
  "service), or is saved to a file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_tree.cmake)
set(CPACK_SONAVEL_STRIP ${CMAKE_STRIP})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the shared libraries the programs link, as dpkg-shlibdeps finds
# them, and what they load at run time, which it cannot see:
# - libqt6svg6: Qt's SVG icon engine and image plugins, loaded when the window
#   and the About box draw the program's icon;
# - fonts-liberation2: the face the windows are laid out for (in place of the
#   one they were designed with); another face needs the font shrunk to fit.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-liberation2")
# The Qt Wayland plugin lets the window run natively on a Wayland session;
# without it the window goes through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

include(CPack)
