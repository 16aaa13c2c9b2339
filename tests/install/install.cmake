# The install as a desktop finds it: cmake --install into a temporary prefix, the files it holds, the desktop
# entry and the metainfo through their validators, and the installed program started from there on the
# offscreen platform, out of reach of the source and build folders. It installs what the build made by default
# (the program and its icons) and builds nothing itself.
list(JOIN VANTREL_ICON_SIZES "," icon_sizes)
add_test(NAME installed_program
    COMMAND ${VANTREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_install.py
        --cmake ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --source ${PROJECT_SOURCE_DIR}
        --desktop-id ${VANTREL_DESKTOP_ID} --appstream-id ${VANTREL_APPSTREAM_ID}
        --icon-sizes ${icon_sizes} --app-id ${VANTREL_APP_ID} --version ${VANTREL_VERSION}
        --release-date ${VANTREL_RELEASE_DATE} --package-version ${VANTREL_PACKAGE_VERSION})
set_tests_properties(installed_program PROPERTIES LABELS "installed;app" TIMEOUT 180)

# The Debian package made from the same build (cpack into a temporary folder): its control fields, its files and
# lintian's pedantic report. Both tests write the build folder's install list for a moment and put it back.
# The checked string functions come with the optimised build types only (cmake/VantrelCommon.cmake).
set(package_build_kind)
if(NOT CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
    set(package_build_kind --unoptimised)
endif()
add_test(NAME installed_package
    COMMAND ${VANTREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_package.py
        --cpack ${CMAKE_CPACK_COMMAND} --build ${PROJECT_BINARY_DIR} --app-id ${VANTREL_APP_ID}
        --package-version ${VANTREL_PACKAGE_VERSION} ${package_build_kind})
set_tests_properties(installed_package PROPERTIES LABELS "installed;app" TIMEOUT 600)
set_tests_properties(installed_program installed_package PROPERTIES RESOURCE_LOCK build_install_manifest)

# A packager's version: configured into temporary folders, it reaches the program, the metainfo, the manual page,
# the changelog and the package; CPack's own version and versions Debian cannot take are refused.
add_test(NAME installed_version
    COMMAND ${VANTREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_version.py
        --cmake ${CMAKE_COMMAND} --source ${PROJECT_SOURCE_DIR} --app-id ${VANTREL_APP_ID})
set_tests_properties(installed_version PROPERTIES LABELS "installed;app" TIMEOUT 300)
