# How Vantrel installs as a desktop application (cmake --install, /usr/local unless --prefix says otherwise)
# and the Debian package made from the same rules (cpack -G DEB, below /usr):
#   bin/vantrel                                      the program; it links none of our shared libraries (their
#                                                    objects are linked in, src/CMakeLists.txt), so none is
#                                                    installed and it needs no run path of its own
#   share/applications/<id>.desktop                  the menu entry (assets/desktop/)
#   share/metainfo/<id>.metainfo.xml                 what software centres show (assets/desktop/)
#   share/icons/hicolor/scalable/apps/vantrel.svg    the window's icon, and the PNG sizes drawn from it at build time
#   share/man/man1/vantrel.1.gz                      the manual page (assets/desktop/)
#   share/doc/vantrel/copyright                      the licences of the program and of the font it bundles
#   share/doc/vantrel/changelog.Debian.gz            the package's changelog
#   share/lintian/overrides/vantrel                  what lintian may report of the package, with the reasons
# Everything else the program uses lies in its resources or comes from the system (Qt's plugins and
# translations, rclone on the search path). The test tests/install/check_install.py installs into a
# temporary prefix and starts the installed program from there.
include(GNUInstallDirs)

# One application id (VANTREL_APP_ID, CMakeLists.txt) names the desktop entry and the metainfo and is the one
# the program gives its windows: Wayland compositors match a window to its entry by that id. X11 window managers
# match by the window's class, Qt's application name ("Vantrel", StartupWMClass).
set(VANTREL_DESKTOP_ID ${VANTREL_APP_ID}.desktop)
set(VANTREL_APPSTREAM_ID ${VANTREL_APP_ID})
set(VANTREL_PACKAGE_VERSION ${VANTREL_VERSION}-${VANTREL_DEBIAN_REVISION})
set(VANTREL_MAINTAINER "Vantrel developers <${VANTREL_SUPPORT_MAIL}>")

# The web site appears in the metainfo and the package only where it can be reached: a host of the names kept
# for examples and tests (RFC 2606), such as the default's, is left out.
string(REGEX REPLACE "^[a-zA-Z]+://([^/:]+).*$" "\\1" website_host "${VANTREL_WEBSITE_URL}")
string(TOLOWER "${website_host}" website_host)
if(website_host MATCHES "(^|\\.)(example|invalid|test|localhost)$" OR website_host MATCHES "(^|\\.)example\\.(com|net|org)$"
        OR NOT VANTREL_WEBSITE_URL MATCHES "^https?://")
    set(VANTREL_HOMEPAGE "")
else()
    set(VANTREL_HOMEPAGE "${VANTREL_WEBSITE_URL}")
endif()
set(VANTREL_METAINFO_HOMEPAGE "")
if(VANTREL_HOMEPAGE)
    set(VANTREL_METAINFO_HOMEPAGE "  <url type=\"homepage\">${VANTREL_HOMEPAGE}</url>\n")
endif()

set(VANTREL_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/assets/desktop)
set(VANTREL_APP_ICON ${PROJECT_SOURCE_DIR}/assets/images/app_icon.svg)
set(VANTREL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VANTREL_INSTALL_STAGE ${PROJECT_BINARY_DIR}/install-stage)

configure_file(${VANTREL_DESKTOP_DIR}/vantrel.metainfo.xml.in
    ${VANTREL_INSTALL_STAGE}/${VANTREL_APPSTREAM_ID}.metainfo.xml @ONLY)

# The changelog's day in the form Debian's changelogs give it (RFC 2822), from the release's day.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" release_day "${VANTREL_RELEASE_DATE}")
set(release_mday_text ${CMAKE_MATCH_3})
math(EXPR release_year "${CMAKE_MATCH_1}")
math(EXPR release_month "${CMAKE_MATCH_2}")
math(EXPR release_mday "${CMAKE_MATCH_3}")
set(year_for_weekday ${release_year})
if(release_month LESS 3)
    math(EXPR year_for_weekday "${release_year} - 1")
endif()
# Sakamoto's rule: 0 is Sunday.
math(EXPR month_index "${release_month} - 1")
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
list(GET month_offsets ${month_index} month_offset)
math(EXPR weekday "(${year_for_weekday} + ${year_for_weekday} / 4 - ${year_for_weekday} / 100 + ${year_for_weekday} / 400 + ${month_offset} + ${release_mday}) % 7")
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET month_names ${month_index} month_name)
set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
list(GET weekday_names ${weekday} weekday_name)
set(VANTREL_RELEASE_DATE_RFC2822 "${weekday_name}, ${release_mday_text} ${month_name} ${release_year} 00:00:00 +0000")
configure_file(${VANTREL_DESKTOP_DIR}/changelog.Debian.in ${VANTREL_INSTALL_STAGE}/changelog.Debian @ONLY)
configure_file(${VANTREL_DESKTOP_DIR}/vantrel.1 ${VANTREL_INSTALL_STAGE}/vantrel.1 @ONLY)
# The copyright file: the program's licence, and the licence of the Lato font that its resources bundle, whose
# text is Debian's own copyright file of the font (its packaging's paragraph is not ours to carry).
file(READ ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-Lato.txt lato_copyright)
string(REGEX MATCH "\nFiles: \\*\n.*\n\nFiles: " lato_paragraph "${lato_copyright}")
if(NOT lato_paragraph)
    message(FATAL_ERROR "assets/fonts/LICENSE-Lato.txt holds no paragraph \"Files: *\" followed by another")
endif()
string(REGEX REPLACE "^\nFiles: \\*\n" "Files: assets/fonts/Lato-*.ttf\n" lato_paragraph "${lato_paragraph}")
string(REGEX REPLACE "\n\nFiles: $" "" lato_paragraph "${lato_paragraph}")
string(REGEX REPLACE "[ \t]+(\n|$)" "\\1" VANTREL_LATO_COPYRIGHT "${lato_paragraph}")
configure_file(${VANTREL_DESKTOP_DIR}/copyright.in ${VANTREL_INSTALL_STAGE}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-Lato.txt)

# The PNG icons, drawn with Qt's SVG renderer, the one that draws the window's icon.
add_executable(render_app_icon ${PROJECT_SOURCE_DIR}/tools/app_icon/render_app_icon.cpp)
target_link_libraries(render_app_icon PRIVATE vantrel_common Qt6::Gui Qt6::Svg)
set_target_properties(render_app_icon PROPERTIES AUTOMOC OFF)
set(icon_outputs)
foreach(size IN LISTS VANTREL_ICON_SIZES)
    list(APPEND icon_outputs ${VANTREL_INSTALL_STAGE}/icons/${size}x${size}/apps/vantrel.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
    COMMAND render_app_icon ${VANTREL_APP_ICON} ${VANTREL_INSTALL_STAGE}/icons vantrel ${VANTREL_ICON_SIZES}
    DEPENDS render_app_icon ${VANTREL_APP_ICON}
    COMMENT "Drawing the application icon"
    VERBATIM)
add_custom_target(vantrel_icons ALL DEPENDS ${icon_outputs})

# The manual page and the changelog, compressed as Debian keeps them: at the highest level, without the name
# and time of the file (gzip -9n), so that a build gives the same bytes.
find_program(VANTREL_GZIP gzip REQUIRED)
set(compressed_docs)
foreach(doc IN ITEMS vantrel.1 changelog.Debian)
    add_custom_command(OUTPUT ${VANTREL_INSTALL_STAGE}/${doc}.gz
        COMMAND ${VANTREL_GZIP} -9n -c ${VANTREL_INSTALL_STAGE}/${doc} > ${VANTREL_INSTALL_STAGE}/${doc}.gz
        DEPENDS ${VANTREL_INSTALL_STAGE}/${doc}
        COMMENT "Compressing ${doc}")
    list(APPEND compressed_docs ${VANTREL_INSTALL_STAGE}/${doc}.gz)
endforeach()
add_custom_target(vantrel_docs ALL DEPENDS ${compressed_docs})

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) also drops the compiler's and linkers' notes of their
# versions (.comment), as Debian's own packages do.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vantrel\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${VANTREL_DESKTOP_DIR}/vantrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    RENAME ${VANTREL_DESKTOP_ID})
install(FILES ${VANTREL_INSTALL_STAGE}/${VANTREL_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VANTREL_APP_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vantrel.svg)
install(DIRECTORY ${VANTREL_INSTALL_STAGE}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${VANTREL_INSTALL_STAGE}/vantrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VANTREL_INSTALL_STAGE}/copyright ${VANTREL_INSTALL_STAGE}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
# What lintian reports of the package and may, each line with its reason.
install(FILES ${VANTREL_DESKTOP_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME vantrel)

# The Debian package. dpkg-shlibdeps finds the packages of the libraries the program links (Qt 6, QCoro,
# QtKeychain, OpenSSL, simdjson, libvterm...); the others it needs are named here: rclone (the embedded
# rclone), FUSE 3 (mounts), the SQLite driver of Qt Sql (the database), libcurl, which mail loads when it
# first sends, and libsecret, which QtKeychain loads to reach the Secret Service: without it the key of the
# secure storage would stay in the settings file.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_VERSION ${VANTREL_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VANTREL_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT "${VANTREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manage files on cloud and network storage with rclone")
set(CPACK_PACKAGE_DESCRIPTION "A desktop application for managing files on cloud and network storage.
It drives rclone over its remote-control interface: two explorer panels with
tabs, copy, move and delete as rclone jobs with a live transfer monitor, remote
and connection management, saved and scheduled jobs, batch jobs, folder
comparison, mounts and a job history.")
if(VANTREL_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTREL_HOMEPAGE}")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "rclone, fuse3, libqt6sql6-sqlite, libcurl4, libsecret-1-0")
# xdg-open opens folders in the file manager and the help and feedback pages in the browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, gnome-keyring, fonts-noto-cjk, xdg-utils")
# The build folder's install_manifest.txt stays the list of `cmake --install`, whatever cpack installs.
set(CPACK_VANTREL_BUILD_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/CPackKeepManifest.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackRestoreManifest.cmake")
include(CPack)
