# The Debian package (scripts/package.sh): quorvane_<version>_amd64.deb from the files
# `cmake --install` installs, its dependencies found from the shared libraries the
# program links. Configure with the /usr prefix, so the PAM service goes to /etc/pam.d,
# and with Debian's build flags (scripts/package.sh). The version is the project's
# (QUORVANE_VERSION, CMakeLists.txt).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <developers@quorvane.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard manager with an encrypted history that catches secrets")
set(CPACK_PACKAGE_DESCRIPTION "Quorvane keeps a searchable, encrypted history of what you copy (text, links,
code, images and files), catches secrets such as API keys, tokens and card
numbers before they are stored, and pastes any clip back into the application
in front. It lives in the tray of an X11 desktop.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no linked library names them: TIFF clips need the image
# plugins, source applications' icons from the icon theme are often SVG only, the
# history's key needs a Secret Service provider (GNOME's keyring, or KDE's wallet
# service).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, libqt6svg6, gnome-keyring | libkf5wallet-bin")
# Stripped as dh_strip strips (QuorvaneInstall.cmake).
set(CPACK_STRIP_FILES ON)
# The PAM service installs to /etc, outside the prefix: stage it under DESTDIR too.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/dist/conffiles")
file(WRITE "${PROJECT_BINARY_DIR}/dist/conffiles" "${CMAKE_INSTALL_FULL_SYSCONFDIR}/pam.d/quorvane\n")
# Lintian's note on the program's fortify, which sees none of the fortified calls it
# makes (dist/lintian/quorvane says why): for the package's /usr prefix only.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES "${PROJECT_SOURCE_DIR}/dist/lintian/quorvane" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides")
endif()
# Every file time inside the package (and of its members) is the release's: the time
# SOURCE_DATE_EPOCH names when cpack runs, else that of the last commit (or, without
# one, of the configure step), so two builds of one commit give the same package.
# CPack's DEB generator reads it from the environment.
file(WRITE "${PROJECT_BINARY_DIR}/dist/CPackProject.cmake"
  "if(\"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")\n  set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/dist/CPackProject.cmake")
include(CPack)
