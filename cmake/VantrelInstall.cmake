# How Vantrel installs as a desktop application (cmake --install, /usr/local unless --prefix says otherwise)
# and the Debian package made from the same rules (cpack -G DEB, below /usr):
#   bin/vantrel                                      the program; it links none of our shared libraries (their
#                                                    objects are linked in, src/CMakeLists.txt), so none is
#                                                    installed and it needs no run path of its own
#   share/applications/vantrel.desktop               the menu entry (assets/desktop/)
#   share/metainfo/<id>.metainfo.xml                 what software centres show (assets/desktop/)
#   share/icons/hicolor/scalable/apps/vantrel.svg    the window's icon, and the PNG sizes drawn from it at build time
# Everything else the program uses lies in its resources or comes from the system (Qt's plugins and
# translations, rclone on the search path). The test tests/install/check_install.py installs into a
# temporary prefix and starts the installed program from there.
include(GNUInstallDirs)

# The desktop entry's name is the program's: Wayland compositors match a window to its entry by the
# application id, which Qt takes from the program's file name, and X11 window managers by the window's class,
# Qt's application name ("Vantrel", StartupWMClass).
set(VANTREL_DESKTOP_ID vantrel.desktop)
# The component id of the metainfo: the product's web site's host, reversed, and the program's name.
string(REGEX REPLACE "^[a-zA-Z]+://([^/:]+).*$" "\\1" website_host "${VANTREL_WEBSITE_URL}")
string(REPLACE "." ";" website_host_parts "${website_host}")
list(REVERSE website_host_parts)
list(JOIN website_host_parts "." website_host_reversed)
string(TOLOWER "${website_host_reversed}.vantrel" VANTREL_APPSTREAM_ID)

set(VANTREL_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/assets/desktop)
set(VANTREL_APP_ICON ${PROJECT_SOURCE_DIR}/assets/images/app_icon.svg)
set(VANTREL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VANTREL_INSTALL_STAGE ${PROJECT_BINARY_DIR}/install-stage)

configure_file(${VANTREL_DESKTOP_DIR}/vantrel.metainfo.xml.in
    ${VANTREL_INSTALL_STAGE}/${VANTREL_APPSTREAM_ID}.metainfo.xml @ONLY)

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

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VANTREL_DESKTOP_DIR}/vantrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    RENAME ${VANTREL_DESKTOP_ID})
install(FILES ${VANTREL_INSTALL_STAGE}/${VANTREL_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VANTREL_APP_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vantrel.svg)
install(DIRECTORY ${VANTREL_INSTALL_STAGE}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The Debian package. dpkg-shlibdeps finds the packages of the libraries the program links (Qt 6, QCoro,
# QtKeychain, OpenSSL, simdjson, libvterm...); the others it needs are named here: rclone (the embedded
# rclone), FUSE 3 (mounts), the SQLite driver of Qt Sql (the database) and libcurl, which mail loads when
# it first sends.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_CONTACT "${VANTREL_SUPPORT_MAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manage files on cloud and network storage with rclone")
set(CPACK_PACKAGE_DESCRIPTION "A desktop application for managing files on cloud and network storage.
It drives rclone over its remote-control interface: two explorer panels with
tabs, copy, move and delete as rclone jobs with a live transfer monitor, remote
and connection management, saved and scheduled jobs, batch jobs, folder
comparison, mounts and a job history.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VANTREL_WEBSITE_URL}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "rclone, fuse3, libqt6sql6-sqlite, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, gnome-keyring, fonts-noto-cjk")
include(CPack)
