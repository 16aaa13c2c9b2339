# The install as a desktop finds it: cmake --install into a temporary prefix, the files it holds, the desktop
# entry and the metainfo through their validators, and the installed program started from there on the
# offscreen platform, out of reach of the source and build folders. It installs what the build made by default
# (the program and its icons) and builds nothing itself.
list(JOIN VANTREL_ICON_SIZES "," icon_sizes)
add_test(NAME installed_program
    COMMAND ${VANTREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_install.py
        --cmake ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --source ${PROJECT_SOURCE_DIR}
        --desktop-id ${VANTREL_DESKTOP_ID} --appstream-id ${VANTREL_APPSTREAM_ID}
        --icon-sizes ${icon_sizes})
set_tests_properties(installed_program PROPERTIES LABELS "installed;app" TIMEOUT 180)
