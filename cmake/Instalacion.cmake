# Installing and packaging. The program folder of the build tree becomes:
#   bin/VKR-Nelca                      the program (and bin/vkr, the command-line tool, when built)
#   share/vkr-nelca/                   templates, "VKR-Provi.mdb", the help folder "ayuda" and the
#                                      reference data under "datos"; read-only, found by the
#                                      program relative to its executable
#   share/applications, share/icons/hicolor, share/metainfo   the desktop launcher
#   share/doc/vkr-nelca                copyright and changelog; share/man/man1 the manual pages
# What the program writes lives in each user's folders (see store/db/Carpetas.h).
include(GNUInstallDirs)
set(VKR_ID org.vkrnelca.VKRNelca)
set(VKR_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/vkr-nelca)

install(TARGETS VKR-Nelca RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vkr)
  install(TARGETS vkr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

file(GLOB vkr_plantillas CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/reports/*.rpt)
install(FILES ${vkr_plantillas} ${VKR_PROGRAM_DIR}/VKR-Provi.mdb DESTINATION ${VKR_SHARE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/ayuda/ DESTINATION ${VKR_SHARE_DIR}/ayuda
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png")
file(GLOB vkr_datos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*.csv)
install(FILES ${vkr_datos} DESTINATION ${VKR_SHARE_DIR}/datos)

set(P ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${P}/${VKR_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${P}/${VKR_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${P}/icons/vkr-nelca.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(n 16 32 48 64 128 256)
  install(FILES ${P}/icons/vkr-nelca-${n}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
          RENAME vkr-nelca.png)
endforeach()

# Debian wants its documentation compressed the reproducible way (no name, no time stamp).
set(vkr_doc ${CMAKE_BINARY_DIR}/doc-paquete)
file(MAKE_DIRECTORY ${vkr_doc})
add_custom_command(OUTPUT ${vkr_doc}/changelog.Debian.gz
                   COMMAND gzip -9nc ${P}/changelog > ${vkr_doc}/changelog.Debian.gz
                   DEPENDS ${P}/changelog VERBATIM)
add_custom_command(OUTPUT ${vkr_doc}/VKR-Nelca.1.gz
                   COMMAND gzip -9nc ${P}/vkr-nelca.1 > ${vkr_doc}/VKR-Nelca.1.gz
                   DEPENDS ${P}/vkr-nelca.1 VERBATIM)
add_custom_command(OUTPUT ${vkr_doc}/vkr.1.gz
                   COMMAND gzip -9nc ${P}/vkr.1 > ${vkr_doc}/vkr.1.gz
                   DEPENDS ${P}/vkr.1 VERBATIM)
add_custom_target(doc_paquete ALL DEPENDS ${vkr_doc}/changelog.Debian.gz ${vkr_doc}/VKR-Nelca.1.gz
                  ${vkr_doc}/vkr.1.gz)
install(FILES ${vkr_doc}/VKR-Nelca.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET vkr)
  install(FILES ${vkr_doc}/vkr.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${P}/copyright ${vkr_doc}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vkr-nelca)

# cmake --build build --target package  ->  build/vkr-nelca_<version>-1_<arch>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vkr-nelca)
set(CPACK_PACKAGE_VENDOR "VKR-Nelca")
set(CPACK_PACKAGE_CONTACT "Equipo VKR-Nelca <soporte@vkr-nelca.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "declaraciones juradas, retenciones y percepciones")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Programa de escritorio para contribuyentes y agentes de retención\n"
       "y percepción: declaraciones juradas, boletas de pago, retenciones,\n"
       "percepciones e intercambio de archivos con el organismo recaudador\n"
       "provincial.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vkr-nelca)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vkr-nelca.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spanish standard dialogs, and the X11 platform plugin the libraries do not pull in.
# libpq5 is opened by name when a server connection is made, so the shared-library scan above
# does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, qt6-qpa-plugins, libpq5")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
