# The Debian package (cpack -G DEB in the build folder): both programs, the desktop entry,
# the icon in the hicolor theme, AppStream metainfo, the dump script and the documentation.
# Dependencies come from the linked libraries (dpkg-shlibdeps), so they name Debian's own
# Qt 6, libcurl, zlib and OpenSSL packages.
include(GNUInstallDirs)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/murno.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/pictures/murno.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${CMAKE_SOURCE_DIR}/packaging/cz.murno.Murno.metainfo.xml
    ${CMAKE_BINARY_DIR}/packaging/cz.murno.Murno.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/cz.murno.Murno.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/murno)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# Compressed when the build is set up: the package needs it, nothing else does.
execute_process(COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/packaging/changelog
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/murno)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murno)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Murno tým <murno@murno.cz>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "backup of web sites from their hosting")
set(CPACK_PACKAGE_DESCRIPTION
    "Murno backs up a web site on shared hosting: a PHP script dumps the\n"
    "database, the web folder is mirrored over FTP, FTPS or SFTP and\n"
    "everything is packed into one ZIP archive. The window keeps a list of\n"
    "sites with schedules and alerts; murno-backup runs the same backups\n"
    "from timers and cron.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # murno_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Czech texts (Ano, Ne, Storno); the window works without them, in English buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://murno.cz/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
