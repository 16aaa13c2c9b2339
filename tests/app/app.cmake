vantrel_add_test(NAME tst_AppLockPasswordDialog LABEL app desktop GUI SOURCES tst_AppLockPasswordDialog.cpp TIMEOUT 60)
# Runs the real binary: it must be built first.
vantrel_add_test(NAME tst_AppProcess LABEL app says-true roots-mounts last-pieces runs-end fail-fast SOURCES tst_AppProcess.cpp LIBRARIES xcb TIMEOUT 420)
add_dependencies(tst_AppProcess vantrel)
# The application ended in other ways than the tray's Exit (signals, a kill, extra windows): runs the real binary.
vantrel_add_test(NAME tst_AppEnds LABEL app runs-end GUI SOURCES tst_AppEnds.cpp TIMEOUT 600)
add_dependencies(tst_AppEnds vantrel)
# Runs whose end the application did not choose (stopped in rclone, their window killed, the application killed as
# it asks for them), against real rclones; the test starts itself again as the window that runs them.
vantrel_add_test(NAME tst_OutsideEnds LABEL app runs-end GUI SOURCES tst_OutsideEnds.cpp TIMEOUT 400)
vantrel_add_test(NAME tst_Vantrel LABEL app desktop last-pieces floor-plan GUI SOURCES tst_Vantrel.cpp TIMEOUT 120)

# The real binary starts its embedded rclone on the first free port from 5582, as the embedded
# rclone's own tests, the connection dialogs, the settings dialog's restart and the shell's window
# processes do: two such tests at once race for the same port. CTest runs them one after the other
# (the others are defined later, hence the deferred call).
set_tests_properties(tst_AppProcess tst_AppEnds PROPERTIES RESOURCE_LOCK embedded_rclone_ports)
function(vantrel_lock_embedded_rclone_tests)
    foreach(name tst_EmbeddedRcloneManager tst_ConnectionController tst_SettingsRestart tst_ShellWindow
                 tst_ConnectionDialogs)
        if(TEST ${name})
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK embedded_rclone_ports)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER CALL vantrel_lock_embedded_rclone_tests)
vantrel_add_test(NAME tst_StartRules LABEL app floor-plan GUI SOURCES tst_StartRules.cpp)
vantrel_add_test(NAME tst_HookWiring LABEL app roots-mounts floor-plan GUI SOURCES tst_HookWiring.cpp TIMEOUT 60)
vantrel_add_test(NAME tst_QtWindowControl LABEL app says-true GUI SOURCES tst_QtWindowControl.cpp TIMEOUT 60)
# Reads the built program's symbol table: the functions a start runs lie side by side (skipped when the
# program is linked without the list).
vantrel_add_test(NAME tst_StartLayout LABEL app performance SOURCES tst_StartLayout.cpp TIMEOUT 60)
add_dependencies(tst_StartLayout vantrel)
target_compile_definitions(tst_StartLayout PRIVATE
    VANTREL_START_FUNCTIONS="${PROJECT_SOURCE_DIR}/cmake/start-functions.txt"
    VANTREL_START_FUNCTIONS_LINKED=$<BOOL:$<TARGET_PROPERTY:vantrel,VANTREL_OWN_LINKER>>)
# The lock read from the screen of a desktop with a window manager (Xvfb and openbox) that the program starts and
# ends itself: the main window, the Remote Manager and the Job Manager show none of their text while locked.
vantrel_add_test(NAME tst_LockDesktop LABEL app desktop GUI SOURCES tst_LockDesktop.cpp TIMEOUT 120)
set_property(TEST tst_LockDesktop APPEND PROPERTY ENVIRONMENT VANTREL_TEST_DESKTOP=openbox)
