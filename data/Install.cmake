# `cmake --install` lays Drawvista out as a desktop application under the prefix: the two programs, the desktop
# entry (menu, "Open with" for the picture types it reads), the icon in every hicolor size, the AppStream
# metainfo for software centres, the command line's man page and the help pages the window opens.
include(GNUInstallDirs)

install(TARGETS drawvista drawvista-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/${DRAWVISTA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/${DRAWVISTA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/drawvista-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/help.html ${CMAKE_CURRENT_SOURCE_DIR}/docs/about.html
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/drawvista)
