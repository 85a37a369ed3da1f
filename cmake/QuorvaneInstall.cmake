# What `cmake --install` puts under the prefix: the program, its desktop entry, icons,
# AppStream metainfo and PAM service. One application id names the menu entry, the
# autostart entry the program writes and the icon.
set(QUORVANE_APP_ID "app.quorvane.Quorvane")
set(dist "${PROJECT_SOURCE_DIR}/dist")

install(TARGETS quorvane RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The menu entry runs the installed program: by name where the prefix's bin folder is
# on every PATH, else by its full path (a prefix in the user's home).
if(CMAKE_INSTALL_FULL_BINDIR STREQUAL "/usr/bin" OR CMAKE_INSTALL_FULL_BINDIR STREQUAL "/usr/local/bin")
  set(QUORVANE_EXEC "quorvane")
else()
  set(QUORVANE_EXEC "\"${CMAKE_INSTALL_FULL_BINDIR}/quorvane\"")
endif()
configure_file("${dist}/applications/${QUORVANE_APP_ID}.desktop.in"
               "${PROJECT_BINARY_DIR}/dist/${QUORVANE_APP_ID}.desktop" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/dist/${QUORVANE_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

configure_file("${dist}/metainfo/${QUORVANE_APP_ID}.metainfo.xml"
               "${PROJECT_BINARY_DIR}/dist/${QUORVANE_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/dist/${QUORVANE_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

install(FILES "${dist}/icons/hicolor/scalable/apps/${QUORVANE_APP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${dist}/icons/hicolor/symbolic/apps/${QUORVANE_APP_ID}-symbolic.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps")

# The panel lock's password check: /etc/pam.d for the /usr prefix, <prefix>/etc/pam.d
# otherwise, where the program also looks (PamAuthenticator, built with the prefix
# configured here).
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "/etc")
  install(FILES "${dist}/pam.d/quorvane" DESTINATION "/etc/pam.d")
else()
  install(FILES "${dist}/pam.d/quorvane" DESTINATION "${CMAKE_INSTALL_SYSCONFDIR}/pam.d")
endif()

# The manual page, compressed as Debian installs manual pages.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/dist/quorvane.1.gz"
  COMMAND "${CMAKE_COMMAND}" -E copy "${dist}/man/quorvane.1" "${PROJECT_BINARY_DIR}/dist/quorvane.1"
  COMMAND "${GZIP_EXECUTABLE}" -9nf "${PROJECT_BINARY_DIR}/dist/quorvane.1"
  DEPENDS "${dist}/man/quorvane.1" VERBATIM)
add_custom_target(quorvane_manual ALL DEPENDS "${PROJECT_BINARY_DIR}/dist/quorvane.1.gz")
add_dependencies(quorvane quorvane_manual)
install(FILES "${PROJECT_BINARY_DIR}/dist/quorvane.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
