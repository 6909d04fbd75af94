# Install rules and CPack packages: a ZIP of the Windows build, a .deb and a
# .tar.gz of the Linux build. scripts/package.sh runs cpack in both builds.
# The version is the one on the project() line.

include(GNUInstallDirs)

set(toolkit_package_name disk-usage-toolkit)
set(toolkit_programs spacemap vorlith dramsey penquor)
set(toolkit_schema ${PROJECT_SOURCE_DIR}/docs/vorlith-records.schema.json)
set(toolkit_viewer ${PROJECT_SOURCE_DIR}/viewer)

# Debian wants directories 0755 whatever the umask of the machine that builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The zip unpacks to one folder holding everything side by side, the way
  # Windows users expect a tool to be shipped.
  set(program_dir .)
  set(doc_dir .)
  set(data_dir .)
else()
  # Debian names the doc folder after the package (GNUInstallDirs would take
  # the CMake project's name).
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${toolkit_package_name})
  set(data_dir ${CMAKE_INSTALL_DATADIR}/${toolkit_package_name})
endif()

install(TARGETS ${toolkit_programs} RUNTIME DESTINATION ${program_dir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir})
install(FILES ${toolkit_schema} DESTINATION ${data_dir})
# The viewer is a folder of static files that a browser opens from disk.
if(EXISTS ${toolkit_viewer}/index.html)
  install(DIRECTORY ${toolkit_viewer}/ DESTINATION ${data_dir}/viewer)
endif()

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir})
else()
  # spacemap in the desktop's menus and in a file manager's "Open with" for a
  # folder, with its icon in the hicolor theme at the usual sizes and as SVG.
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/spacemap.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  set(icon_theme ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES ${toolkit_icon_source} DESTINATION ${icon_theme}/scalable/apps)
  if(toolkit_icon_tools_found)
    toolkit_icon_pngs(icon_pngs ${toolkit_hicolor_sizes})
    add_custom_target(desktop_icons ALL DEPENDS ${icon_pngs})
    foreach(size png IN ZIP_LISTS toolkit_hicolor_sizes icon_pngs)
      install(FILES ${png} DESTINATION ${icon_theme}/${size}x${size}/apps)
    endforeach()
  endif()

  # Manual pages from their scdoc sources, compressed as Debian ships them.
  # The pages name the places where the .deb installs the schema and the viewer.
  set(SCHEMA_PATH /usr/${data_dir}/vorlith-records.schema.json)
  set(VIEWER_PATH /usr/${data_dir}/viewer/index.html)
  find_program(SCDOC scdoc)
  if(SCDOC)
    set(manual_pages)
    foreach(program ${toolkit_programs})
      set(source ${PROJECT_SOURCE_DIR}/docs/${program}.1.scd)
      configure_file(${source} ${CMAKE_BINARY_DIR}/man/${program}.1.scd @ONLY)
      set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
      add_custom_command(OUTPUT ${page}
        # In two steps, so that a page scdoc rejects fails the build.
        COMMAND sh -c "\"$0\" < \"$1\" > \"$2\" && gzip -9nf \"$2\"" ${SCDOC}
                ${CMAKE_BINARY_DIR}/man/${program}.1.scd ${CMAKE_BINARY_DIR}/man/${program}.1
        DEPENDS ${CMAKE_BINARY_DIR}/man/${program}.1.scd
        COMMENT "Manual page ${program}(1)"
        VERBATIM)
      list(APPEND manual_pages ${page})
    endforeach()
    add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
    install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "scdoc not found: the packages will have no manual pages (scripts/setup.sh installs it)")
  endif()

  # Debian's copyright file (machine-readable form) and changelog. The
  # changelog's date follows SOURCE_DATE_EPOCH when it is set.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
  string(REGEX REPLACE "\n $" "" license_text "${license_text}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${toolkit_package_name}

Files: *
Copyright: 2026 The disk-usage toolkit developers
License: Expat
 ${license_text}
")
  # The day alone, so that configuring again the same day leaves the file as
  # it is and nothing is rebuilt.
  string(TIMESTAMP changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog CONTENT
"${toolkit_package_name} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}: spacemap, vorlith, dramsey and penquor with
    their manual pages, spacemap's desktop entry and icon, the record schema
    and the scan viewer.

 -- The disk-usage toolkit developers <toolkit@disk-usage-toolkit.invalid>  ${changelog_date}
")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_BINARY_DIR}/debian/changelog
            ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${doc_dir})
endif()

set(CPACK_PACKAGE_NAME ${toolkit_package_name})
set(CPACK_PACKAGE_VENDOR "The disk-usage toolkit developers")
set(CPACK_PACKAGE_CONTACT "The disk-usage toolkit developers <toolkit@disk-usage-toolkit.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk usage of folder trees: exact totals, fast scans")
set(CPACK_PACKAGE_DESCRIPTION
"Programs that measure how much space a folder tree takes, reading the
file system only:
 - spacemap shows where the space of a drive or folder went, as a treemap
   in the user's own web browser, served from 127.0.0.1; it runs vorlith
   for each scan and keeps the last scans to compare with;
 - vorlith scans a tree with one worker thread per processor and streams
   one JSON record per line for every file and every subfolder, with the
   total of each subfolder's tree;
 - dramsey prints the total of every immediate subfolder of a folder;
 - penquor prints the total of one tree.
A page for a web browser shows a vorlith scan as a treemap.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps computes Depends from the libraries the programs link.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | firefox-esr | www-browser")
endif()

include(CPack)
