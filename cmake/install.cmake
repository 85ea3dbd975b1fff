# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package.sh). The program finds its two modules in ../lib/veska beside bin/, so the
# tree works wherever it is unpacked; nothing installed names the build machine's paths.
include(GNUInstallDirs)

# The man page: its option and command sections are printed by the program from its own
# command-line definitions, the rest is docs/veska.1.in.
set(veska_man_page ${PROJECT_BINARY_DIR}/veska.1)
add_custom_command(OUTPUT ${veska_man_page}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:veska>
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/docs/veska.1.in -DOUTPUT=${veska_man_page}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  DEPENDS veska ${PROJECT_SOURCE_DIR}/docs/veska.1.in ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  COMMENT "Writing the man page veska.1"
  VERBATIM)
add_custom_target(veska_man_page ALL DEPENDS ${veska_man_page})

# The icon, drawn by the asset generator.
set(veska_icon ${PROJECT_BINARY_DIR}/veska.png)
add_custom_command(OUTPUT ${veska_icon}
  COMMAND veska_assetgen --icon ${veska_icon}
  DEPENDS veska_assetgen
  COMMENT "Drawing the icon veska.png"
  VERBATIM)
add_custom_target(veska_icon ALL DEPENDS ${veska_icon})

install(TARGETS veska RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS veska_window_module veska_video_module LIBRARY DESTINATION lib/veska)
install(FILES ${veska_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/veska.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${veska_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veska)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the veska developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "VGA and Gravis UltraSound presentation on an emulated DOS PC, and a MOD/S3M player")
set(CPACK_PACKAGE_DESCRIPTION
  "A self-running audiovisual presentation for an early-1990s DOS PC with VGA and a Gravis UltraSound, on an emulated PC: in a window with sound, or captured to video and sound files faster than real time. Its module player (veska info, render, play) plays any MOD or S3M through the same player, driver and card model.\n\nLicence: GPL-2.0-or-later.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY veska)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "veska developers <veska@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # veska_VERSION_ARCH.deb
# Depends worked out by dpkg-shlibdeps from the libraries the program and modules link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
include(CPack)
