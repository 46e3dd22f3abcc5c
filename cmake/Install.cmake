# Install rules: the program, its manual page, the example pattern the manual page starts
# from, and its desktop entry, icon and AppStream metadata.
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

# The desktop's menu entry, which opens the game in a terminal, by the program's own path
# (a desktop session's PATH need not hold games/); the icon drawn for it; and the AppStream
# metadata by which software centres list it.
if(IS_ABSOLUTE "${TEXTLIFE_INSTALL_GAMESDIR}")
  set(TEXTLIFE_PROGRAM "${TEXTLIFE_INSTALL_GAMESDIR}/textlife")
else()
  set(TEXTLIFE_PROGRAM "${CMAKE_INSTALL_PREFIX}/${TEXTLIFE_INSTALL_GAMESDIR}/textlife")
endif()
configure_file("${PROJECT_SOURCE_DIR}/data/textlife.desktop.in"
               "${PROJECT_BINARY_DIR}/textlife.desktop" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/textlife.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/data/textlife.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${PROJECT_SOURCE_DIR}/data/arpa.home.textlife.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
