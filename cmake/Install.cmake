# Install rules: the program, its manual page and the example pattern the manual page starts from.
# The Debian package (debian/) installs through these too, and adds its copyright and changelog.

include(GNUInstallDirs)

# Games go in games/ of the prefix (/usr/local/games, or /usr/games for the package), as
# Debian and the FHS keep them apart from the other programs.
set(TEXTLIFE_INSTALL_GAMESDIR "games" CACHE STRING "Where the program is installed, under the prefix")

# Directories the install creates get fixed modes, whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS textlife RUNTIME DESTINATION "${TEXTLIFE_INSTALL_GAMESDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/man/textlife.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${PROJECT_SOURCE_DIR}/patterns/gosper_glider_gun.rle"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")
