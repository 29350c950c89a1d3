# What `cmake --install` installs and what `cmake --build --preset default --target package`
# packs. Two components:
#   server  Vizivozez in bin/, its systemd unit and man page: the Debian package
#           vizivozez_<version>_amd64.deb (installed under /usr).
#   client  Dezezivav and cds in the top of the folder (the client keeps its files beside its
#           program file), a README, a .desktop file, an icon, the man pages and a demo
#           catalogue: kodrun-client-<version>-linux-x86_64.tar.gz, one folder.
# `cmake --install build --prefix ~/Kodrun` installs both (the client folder is ~/Kodrun).
include(GNUInstallDirs)

set(KODRUN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KODRUN_CLIENT_FOLDER_NAME "kodrun-client-${PROJECT_VERSION}-linux-x86_64")
set(KODRUN_SERVER_DEB_NAME "vizivozez_${PROJECT_VERSION}_amd64.deb")

# The Debian packages a machine needs to run the client folder (the one apt-get line of its
# README); tests/packaging checks it against the libraries the programs load.
set(KODRUN_CLIENT_RUNTIME_PACKAGES
    "libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libjpeg62-turbo libxxhash0 libpugixml1v5 qt6-translations-l10n fonts-dejavu-core")

# --- man pages, from --help and --version at build time -----------------------------------
find_program(KODRUN_HELP2MAN help2man)
set(KODRUN_MAN_DIR ${CMAKE_BINARY_DIR}/man)
if(KODRUN_HELP2MAN)
  set(KODRUN_MAN_PAGES ON)
else()
  set(KODRUN_MAN_PAGES OFF)
  message(STATUS "Man pages are skipped: help2man is not installed (Debian: help2man)")
endif()

# kodrun_man_page(TARGET name section-title [extra help2man options]): man/<name>.1 from the
# program of TARGET.
function(kodrun_man_page target name title)
  set(page ${KODRUN_MAN_DIR}/${name}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KODRUN_MAN_DIR}
    COMMAND ${KODRUN_HELP2MAN} --no-info --section=1 --source=Kodrun-client
            --manual=${title} --include=${KODRUN_PACKAGING_DIR}/man/${name}.h2m ${ARGN}
            --output=${page} $<TARGET_FILE:${target}>
    DEPENDS ${target} ${KODRUN_PACKAGING_DIR}/man/${name}.h2m
    COMMENT "Writing the man page of ${name}"
    VERBATIM)
  set(KODRUN_MAN_OUTPUTS ${KODRUN_MAN_OUTPUTS} ${page} PARENT_SCOPE)
endfunction()

if(KODRUN_MAN_PAGES)
  set(KODRUN_MAN_OUTPUTS)
  kodrun_man_page(Vizivozez_installed Vizivozez "Kodrun-client")
  kodrun_man_page(cds cds "Kodrun-client")
  if(KODRUN_BUILD_GUI)
    # The client has no --help (--version is its one option): the page's text comes from the
    # include file.
    kodrun_man_page(Dezezivav Dezezivav "Kodrun-client" --help-option=--version)
  endif()
  # Debian keeps man pages compressed.
  set(KODRUN_SERVER_MAN_GZ ${KODRUN_MAN_DIR}/Vizivozez.1.gz)
  add_custom_command(OUTPUT ${KODRUN_SERVER_MAN_GZ}
    COMMAND gzip -n -9 -c ${KODRUN_MAN_DIR}/Vizivozez.1 > ${KODRUN_SERVER_MAN_GZ}
    DEPENDS ${KODRUN_MAN_DIR}/Vizivozez.1
    VERBATIM)
  add_custom_target(man_pages ALL DEPENDS ${KODRUN_MAN_OUTPUTS} ${KODRUN_SERVER_MAN_GZ})
endif()

# --- the demo catalogue of the client folder --------------------------------------------
set(KODRUN_DEMO_DIR ${CMAKE_BINARY_DIR}/demo-catalogue)
add_custom_command(OUTPUT ${KODRUN_DEMO_DIR}/Top.cds ${KODRUN_DEMO_DIR}/Obj.cds
                          ${KODRUN_DEMO_DIR}/Func.cds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KODRUN_DEMO_DIR}
  COMMAND $<TARGET_FILE:cds> generate --functions 3000 --seed 1 ${KODRUN_DEMO_DIR}/
  DEPENDS cds
  COMMENT "Generating the demo catalogue of the client folder"
  VERBATIM)
add_custom_target(demo_catalogue ALL DEPENDS ${KODRUN_DEMO_DIR}/Func.cds)

configure_file(${KODRUN_PACKAGING_DIR}/client/README.txt.in ${CMAKE_BINARY_DIR}/client/README.txt
               @ONLY)

# --- server component -----------------------------------------------------------------------
install(TARGETS Vizivozez_installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${KODRUN_PACKAGING_DIR}/server/vizivozez.service
        DESTINATION lib/systemd/system COMPONENT server)
if(KODRUN_MAN_PAGES)
  install(FILES ${KODRUN_SERVER_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT server)
endif()

# --- client component (the top of the install prefix is the client's folder) --------------
if(KODRUN_BUILD_GUI)
  install(TARGETS Dezezivav RUNTIME DESTINATION . COMPONENT client)
endif()
install(TARGETS cds RUNTIME DESTINATION . COMPONENT client)
install(FILES ${CMAKE_BINARY_DIR}/client/README.txt
              ${KODRUN_PACKAGING_DIR}/client/kodrun-client.desktop
              ${KODRUN_PACKAGING_DIR}/client/kodrun-client.svg
        DESTINATION . COMPONENT client)
install(PROGRAMS ${KODRUN_PACKAGING_DIR}/client/install-desktop-entry.sh
        DESTINATION . COMPONENT client)
if(KODRUN_MAN_PAGES)
  install(FILES ${KODRUN_MAN_DIR}/cds.1 DESTINATION man COMPONENT client)
  if(KODRUN_BUILD_GUI)
    install(FILES ${KODRUN_MAN_DIR}/Dezezivav.1 DESTINATION man COMPONENT client)
  endif()
endif()
# The demo catalogue goes in only where there is no catalogue yet: installing over a folder
# in use keeps the user's working copies.
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  if(EXISTS \"\${folder}/Top.cds\" OR EXISTS \"\${folder}/Obj.cds\" OR EXISTS \"\${folder}/Func.cds\")
    message(STATUS \"Kept the catalogue in \${folder}\")
  else()
    file(INSTALL \"${KODRUN_DEMO_DIR}/Top.cds\" \"${KODRUN_DEMO_DIR}/Obj.cds\"
                 \"${KODRUN_DEMO_DIR}/Func.cds\" DESTINATION \"\${folder}\")
  endif()" COMPONENT client)

# --- packages ---------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME "kodrun")
set(CPACK_PACKAGE_VENDOR "Kodrun team")
set(CPACK_PACKAGE_CONTACT "Kodrun team <kodrun@localhost>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Catalogue of 1C code snippets")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
# Which component each generator packs, under which names: cmake/CPackGenerators.cmake, read
# by cpack.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackGenerators.cmake)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME "vizivozez")
set(CPACK_DEBIAN_SERVER_FILE_NAME "${KODRUN_SERVER_DEB_NAME}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Below the summary line (cmake/CPackGenerators.cmake).
set(CPACK_DEBIAN_SERVER_DESCRIPTION
    "Vizivozez serves the catalogue of 1C functions and procedures to the Kodrun desktop\n\
clients on port 211, from a SQLite database in /var/lib/vizivozez. It runs as the\n\
system service vizivozez, as the system user of that name.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${KODRUN_PACKAGING_DIR}/server/postinst ${KODRUN_PACKAGING_DIR}/server/prerm
    ${KODRUN_PACKAGING_DIR}/server/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries' packages come from dpkg-shlibdeps (dpkg-dev) when it is there.
find_program(KODRUN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KODRUN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
else()
  set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS
      "adduser, libc6, libstdc++6, libgcc-s1, libsqlite3-0, libxxhash0, libpugixml1v5")
endif()

set(CPACK_ARCHIVE_CLIENT_FILE_NAME "${KODRUN_CLIENT_FOLDER_NAME}")

include(CPack)
cpack_add_component(server DISPLAY_NAME "Vizivozez (application server)")
cpack_add_component(client DISPLAY_NAME "Kodrun-client folder")
