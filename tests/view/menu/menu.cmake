vantrel_add_test(NAME tst_MainMenuBar LABEL menu SOURCES tst_MainMenuBar.cpp GUI TIMEOUT 240)
vantrel_add_test(NAME tst_AboutDialog LABEL menu SOURCES tst_AboutDialog.cpp GUI TIMEOUT 120)
vantrel_add_test(NAME tst_DesktopLaunch LABEL menu desktop says-true SOURCES tst_DesktopLaunch.cpp GUI TIMEOUT 120)
# The keyboard's reach over the menu bar and the dialogs it opens, on the offscreen platform's 1024 x 640 screen,
# and again on a desktop with a window manager (Xvfb and openbox), the keys through the X server: on the screen a
# new user starts with and at 1280 x 800 and 125 %, each with the day's work in the whole window by keys alone.
vantrel_add_test(NAME tst_KeyboardReach LABEL menu desktop GUI SOURCES tst_KeyboardReach.cpp TIMEOUT 120)
math(EXPR keyboard_desktop_timeout "360 * ${VANTREL_TEST_TIMEOUT_FACTOR}")
math(EXPR keyboard_desktop_function_ms "${keyboard_desktop_timeout} * 1000")
foreach(screen "1024x768" "1280x800@1.25")
    string(REPLACE "@" ";" screen_parts "${screen}")
    list(GET screen_parts 0 screen_size)
    set(desktop_test tst_KeyboardReachDesktop${screen_size})
    set(desktop_environment
        "HOME=${VANTREL_TEST_HOMES}/${desktop_test};VANTREL_TEST_DESKTOP=openbox;VANTREL_TEST_DESKTOP_SCREEN=${screen_size};QT_LOGGING_RULES=qt.qpa.*=false;QTEST_FUNCTION_TIMEOUT=${keyboard_desktop_function_ms};VANTREL_TEST_TIMEOUT_FACTOR=${VANTREL_TEST_TIMEOUT_FACTOR}")
    list(LENGTH screen_parts screen_part_count)
    if(screen_part_count GREATER 1)
        list(GET screen_parts 1 screen_scale)
        string(APPEND desktop_environment ";QT_SCALE_FACTOR=${screen_scale}")
    endif()
    # The day's work ends the application: it comes last.
    add_test(NAME ${desktop_test}
             COMMAND $<TARGET_FILE:tst_KeyboardReach> tabWalksTheBarInReadingOrder aRemoteAndAJobByKeysAlone
                     jobEditorStepsStayWholeOnTheScreen settingsDropDownShowsItsFocus aDayOfWorkByKeysAlone)
    set_tests_properties(${desktop_test} PROPERTIES
        LABELS "menu;desktop"
        TIMEOUT ${keyboard_desktop_timeout}
        FIXTURES_REQUIRED test_homes
        ENVIRONMENT "${desktop_environment}")
endforeach()
