# Install rules (program, manual page, licence, changelog, example pattern) and the Debian package `cpack -G DEB` builds.

include(GNUInstallDirs)

# Games go in games/ of the prefix (/usr/games for the package), as Debian and the FHS
# keep them apart from the other programs.
set(TEXTLIFE_INSTALL_GAMESDIR "games" CACHE STRING "Where the program is installed, under the prefix")
# A setting, so that whoever builds the package can name themselves.
set(TEXTLIFE_PACKAGE_MAINTAINER "The textlife authors <textlife-authors@example.org>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

# Directories the install creates get fixed modes, whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS textlife RUNTIME DESTINATION "${TEXTLIFE_INSTALL_GAMESDIR}")
# Debian's strip leaves the compiler's .comment section behind; it names only the
# compiler that built the program.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TEXTLIFE_INSTALL_GAMESDIR}/textlife\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()

# Every date the build writes is the time of the last commit, so that two builds of the
# same commit give the same bytes. SOURCE_DATE_EPOCH from outside wins, as is the custom.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TEXTLIFE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE TEXTLIFE_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT TEXTLIFE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "No git history and no SOURCE_DATE_EPOCH: the package carries today's date")
  string(TIMESTAMP TEXTLIFE_SOURCE_DATE_EPOCH "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${TEXTLIFE_SOURCE_DATE_EPOCH}")

# Compressed files are made with gzip -n: no name and no time inside, so equal input
# gives equal files.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
function(textlife_install_gzipped source name destination)
  set(copy "${PROJECT_BINARY_DIR}/packaging/${name}")
  add_custom_command(
    OUTPUT "${copy}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
    COMMAND "${GZIP_EXECUTABLE}" -9 -n -f "${copy}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target("textlife_gzip_${name}" ALL DEPENDS "${copy}.gz")
  install(FILES "${copy}.gz" DESTINATION "${destination}")
endfunction()

textlife_install_gzipped("${PROJECT_SOURCE_DIR}/man/textlife.6" textlife.6
                         "${CMAKE_INSTALL_MANDIR}/man6")

string(TIMESTAMP TEXTLIFE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in"
               "${PROJECT_BINARY_DIR}/packaging/changelog.txt" @ONLY)
textlife_install_gzipped("${PROJECT_BINARY_DIR}/packaging/changelog.txt" changelog
                         "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The pattern the manual page's example starts from.
install(FILES "${PROJECT_SOURCE_DIR}/patterns/gosper_glider_gun.rle"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")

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
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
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

# cpack reads this when it runs: the archives take their file times from the same date.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/packaging/cpack_options.cmake")
file(CONFIGURE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}"
     CONTENT "set(ENV{SOURCE_DATE_EPOCH} \"${TEXTLIFE_SOURCE_DATE_EPOCH}\")\n")

include(CPack)
