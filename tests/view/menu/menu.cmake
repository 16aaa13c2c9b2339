vantrel_add_test(NAME tst_MainMenuBar LABEL menu SOURCES tst_MainMenuBar.cpp GUI TIMEOUT 240)
vantrel_add_test(NAME tst_AboutDialog LABEL menu SOURCES tst_AboutDialog.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_DesktopLaunch LABEL menu desktop says-true SOURCES tst_DesktopLaunch.cpp GUI TIMEOUT 120)
# The keyboard's reach over the menu bar and the dialogs it opens, on the offscreen platform's 1024 x 640 screen,
# and again on a desktop with a window manager (Xvfb and openbox) at 1280 x 800 and 125 %, the keys through the
# X server.
vantrel_add_test(NAME tst_KeyboardReach LABEL menu desktop GUI SOURCES tst_KeyboardReach.cpp TIMEOUT 120)
math(EXPR keyboard_desktop_timeout "240 * ${VANTREL_TEST_TIMEOUT_FACTOR}")
math(EXPR keyboard_desktop_function_ms "${keyboard_desktop_timeout} * 1000")
add_test(NAME tst_KeyboardReachDesktop1280x800
         COMMAND $<TARGET_FILE:tst_KeyboardReach> tabWalksTheBarInReadingOrder aRemoteAndAJobByKeysAlone
                 jobEditorStepsStayWholeOnTheScreen)
set_tests_properties(tst_KeyboardReachDesktop1280x800 PROPERTIES
    LABELS "menu;desktop"
    TIMEOUT ${keyboard_desktop_timeout}
    FIXTURES_REQUIRED test_homes
    ENVIRONMENT "HOME=${VANTREL_TEST_HOMES}/tst_KeyboardReachDesktop1280x800;VANTREL_TEST_DESKTOP=openbox;VANTREL_TEST_DESKTOP_SCREEN=1280x800;QT_SCALE_FACTOR=1.25;QT_LOGGING_RULES=qt.qpa.*=false;QTEST_FUNCTION_TIMEOUT=${keyboard_desktop_function_ms};VANTREL_TEST_TIMEOUT_FACTOR=${VANTREL_TEST_TIMEOUT_FACTOR}")
