# Installs the manual page and describes the Debian package that `cpack -G DEB` builds.

# The manual page goes in compressed, as Debian ships them, when gzip is at hand.
set(TEXTLIFE_MANUAL_SOURCE "${PROJECT_SOURCE_DIR}/man/textlife.6")
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
  set(TEXTLIFE_MANUAL_COPY "${PROJECT_BINARY_DIR}/man/textlife.6")
  set(TEXTLIFE_MANUAL_FILE "${TEXTLIFE_MANUAL_COPY}.gz")
  # -n keeps the source's name and time out of the archive, so equal pages give equal files.
  add_custom_command(
    OUTPUT "${TEXTLIFE_MANUAL_FILE}"
    COMMAND ${CMAKE_COMMAND} -E copy "${TEXTLIFE_MANUAL_SOURCE}" "${TEXTLIFE_MANUAL_COPY}"
    COMMAND "${GZIP_EXECUTABLE}" -9 -n -f "${TEXTLIFE_MANUAL_COPY}"
    DEPENDS "${TEXTLIFE_MANUAL_SOURCE}"
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(textlife_manual ALL DEPENDS "${TEXTLIFE_MANUAL_FILE}")
else()
  set(TEXTLIFE_MANUAL_FILE "${TEXTLIFE_MANUAL_SOURCE}")
endif()
install(FILES "${TEXTLIFE_MANUAL_FILE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

# A setting, so that whoever builds the package can name themselves.
set(TEXTLIFE_PACKAGE_MAINTAINER "textlife developers <textlife@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "textlife")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TEXTLIFE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A full-screen game of Life (B3/S23) for the terminal: a 75x20 field with hard\n"
    "edges on an 80x25 colour text screen. Cells are placed and removed through a\n"
    "small coordinate dialogue, and every key press of Run advances the field by\n"
    "exactly one generation.")
# Installed programs carry no debugging information; the build tree keeps it.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEXTLIFE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# dpkg-shlibdeps (from dpkg-dev) reads the libraries the program links against and
# writes the matching Depends line: libc6, libstdc++6, libgcc-s1.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# textlife_<version>_<architecture>.deb, as Debian names its packages.
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
