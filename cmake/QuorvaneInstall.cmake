# What `cmake --install` puts under the prefix: the program, its desktop entry, icons,
# AppStream metainfo and PAM service. One application id names the menu entry, the
# autostart entry the program writes and the icon.
set(QUORVANE_APP_ID "app.quorvane.Quorvane")
set(dist "${PROJECT_SOURCE_DIR}/dist")

# The day of this version, for the metainfo, the manual page and the package's
# changelog: the time SOURCE_DATE_EPOCH names (as Debian's reproducible builds set it),
# else that of the checkout's last commit, else now.
set(release_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(release_epoch STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT release_epoch MATCHES "^[0-9]+$")
    string(TIMESTAMP release_epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${release_epoch}")
  string(TIMESTAMP QUORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP QUORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP QUORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP QUORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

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
# configured here), but trusts it only where root owns it: a prefix in a home (a user's
# own ~/.local) gets none.
file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" prefix)
file(REAL_PATH "$ENV{HOME}" home)
string(FIND "${prefix}/" "${home}/" in_home)
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "/etc")
  install(FILES "${dist}/pam.d/quorvane" DESTINATION "/etc/pam.d")
elseif(NOT "$ENV{HOME}" STREQUAL "" AND NOT home STREQUAL "/" AND in_home EQUAL 0)
  message(STATUS "Installing into a home: no PAM service, the panel lock stays off")
else()
  install(FILES "${dist}/pam.d/quorvane" DESTINATION "${CMAKE_INSTALL_SYSCONFDIR}/pam.d")
endif()

# The manual page, with the version and its day, compressed as Debian installs them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
configure_file("${dist}/man/quorvane.1" "${PROJECT_BINARY_DIR}/dist/man/quorvane.1" @ONLY)
# The licence and the changelog, as Debian has every package carry them.
configure_file("${dist}/doc/copyright" "${PROJECT_BINARY_DIR}/dist/doc/copyright" COPYONLY)
configure_file("${dist}/doc/changelog" "${PROJECT_BINARY_DIR}/dist/doc/changelog" @ONLY)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/dist/quorvane.1.gz" "${PROJECT_BINARY_DIR}/dist/changelog.gz"
  COMMAND "${GZIP_EXECUTABLE}" -9nc "${PROJECT_BINARY_DIR}/dist/man/quorvane.1" > "${PROJECT_BINARY_DIR}/dist/quorvane.1.gz"
  COMMAND "${GZIP_EXECUTABLE}" -9nc "${PROJECT_BINARY_DIR}/dist/doc/changelog" > "${PROJECT_BINARY_DIR}/dist/changelog.gz"
  DEPENDS "${PROJECT_BINARY_DIR}/dist/man/quorvane.1" "${PROJECT_BINARY_DIR}/dist/doc/changelog")
add_custom_target(quorvane_manual ALL DEPENDS "${PROJECT_BINARY_DIR}/dist/quorvane.1.gz" "${PROJECT_BINARY_DIR}/dist/changelog.gz")
add_dependencies(quorvane quorvane_manual)
install(FILES "${PROJECT_BINARY_DIR}/dist/quorvane.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_BINARY_DIR}/dist/doc/copyright" "${PROJECT_BINARY_DIR}/dist/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quorvane")

# A stripped install (`cmake --install --strip`, and the package) also drops the
# sections dh_strip drops.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvane\")
  endif()")
