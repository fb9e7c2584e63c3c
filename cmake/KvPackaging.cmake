# What a desktop needs beside bin/ and lib/korVane/: the desktop entry, the icon in the hicolor
# theme, the AppStream metainfo and the package's documents; and the Debian package (cpack -G DEB).

set(KV_APP_ID "org.korvane.korvane" CACHE STRING "Reverse-DNS id of the desktop entry and the metainfo")
# AppStream takes web addresses only; the screenshot is the gallery's main page, published under it.
set(KV_HOMEPAGE "https://korvane.example" CACHE STRING "The application's home page (metainfo)")
set(KV_PACKAGE_NAME korvane)

# Name and Comment in every language the application has texts for: its title and its one-line
# description from the about dialog. A language that lacks one, or has the English one, keeps the
# English.
set(KV_DESKTOP_NAME_KEY main_appTitle)
set(KV_DESKTOP_COMMENT_KEY main_aboutText)
file(READ ${CMAKE_SOURCE_DIR}/app/l10n/en.json _kv_en)
string(JSON KV_APP_NAME GET "${_kv_en}" ${KV_DESKTOP_NAME_KEY})
string(JSON _kv_comment GET "${_kv_en}" ${KV_DESKTOP_COMMENT_KEY})
set(_kv_names "Name=${KV_APP_NAME}\n")
set(_kv_comments "Comment=${_kv_comment}\n")
file(GLOB _kv_text_tables ${CMAKE_SOURCE_DIR}/app/l10n/*.json)
list(SORT _kv_text_tables)
foreach(table ${_kv_text_tables})
  get_filename_component(lang ${table} NAME_WE)
  if(lang STREQUAL "en")
    continue()
  endif()
  file(READ ${table} _kv_json)
  string(JSON _kv_value ERROR_VARIABLE _kv_missing GET "${_kv_json}" ${KV_DESKTOP_NAME_KEY})
  if(NOT _kv_missing AND NOT _kv_value STREQUAL "" AND NOT _kv_value STREQUAL KV_APP_NAME)
    string(APPEND _kv_names "Name[${lang}]=${_kv_value}\n")
  endif()
  string(JSON _kv_value ERROR_VARIABLE _kv_missing GET "${_kv_json}" ${KV_DESKTOP_COMMENT_KEY})
  if(NOT _kv_missing AND NOT _kv_value STREQUAL "" AND NOT _kv_value STREQUAL _kv_comment)
    string(APPEND _kv_comments "Comment[${lang}]=${_kv_value}\n")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kv_text_tables})

set(KV_DESKTOP_FILE ${CMAKE_BINARY_DIR}/packaging/${KV_APP_ID}.desktop)
file(CONFIGURE OUTPUT ${KV_DESKTOP_FILE} CONTENT "[Desktop Entry]
Type=Application
${_kv_names}${_kv_comments}Exec=korVane
Icon=${KV_APP_ID}
Terminal=false
Categories=Graphics;
StartupWMClass=korVane
" @ONLY)

# The day the version in project() was released, in the metainfo and the package's changelog.
set(KV_RELEASE_DATE 2026-12-18)
set(KV_RELEASE_DATE_RFC2822 "Fri, 18 Dec 2026 00:00:00 +0000")
set(KV_METAINFO_FILE ${CMAKE_BINARY_DIR}/packaging/${KV_APP_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/org.korvane.korvane.metainfo.xml.in ${KV_METAINFO_FILE} @ONLY)

install(FILES ${KV_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KV_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The window icon: the dark tile the application shows (assets/images/korVane/icon_dark.svg).
install(FILES ${CMAKE_SOURCE_DIR}/assets/images/korVane/icon_dark.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KV_APP_ID}.svg)

# The documents a Debian package carries: the copyright file, the application's changelog and the
# package's own (one entry per version), both compressed.
set(KV_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${KV_PACKAGE_NAME})
set(KV_PACKAGE_CONTACT "The korVane developers <korvane@korvane.example>")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${KV_DOCDIR})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian CONTENT
"${KV_PACKAGE_NAME} (${PROJECT_VERSION}-1) unstable; urgency=medium

  * The korVane control application ${PROJECT_VERSION}.

 -- ${KV_PACKAGE_CONTACT}  ${KV_RELEASE_DATE_RFC2822}
" @ONLY)
set(KV_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(KV_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${KV_CHANGELOG} ${KV_DEBIAN_CHANGELOG}
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/assets/changelog.md ${KV_CHANGELOG}
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CMAKE_BINARY_DIR}/packaging/changelog.Debian ${KV_DEBIAN_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/changelog.md ${CMAKE_BINARY_DIR}/packaging/changelog.Debian VERBATIM)
add_custom_target(kv_packaging_files ALL DEPENDS ${KV_CHANGELOG} ${KV_DEBIAN_CHANGELOG})
install(FILES ${KV_CHANGELOG} ${KV_DEBIAN_CHANGELOG} DESTINATION ${KV_DOCDIR})

# cpack -G DEB: /usr, the dependencies found by dpkg-shlibdeps, stripped binaries.
set(CPACK_PACKAGE_NAME ${KV_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "The korVane developers")
set(CPACK_PACKAGE_CONTACT ${KV_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control application for the korVane K5 wall printer")
set(CPACK_PACKAGE_DESCRIPTION "Prepares print files from PNG, JPEG and TIFF images, runs and
watches print jobs, moves the machine by hand, edits the printer's settings and updates its
firmware. A built-in simulated printer stands in for the hardware.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY korVane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps reads every ELF file of the package (libApp.so too, which the host loads at run
# time); libnative.so, which the executable needs, is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/${KV_PRIVATE_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KV_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
include(CPack)
