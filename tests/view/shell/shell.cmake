vantrel_add_test(NAME tst_ShellRules LABEL shell first-start desktop GUI SOURCES tst_ShellRules.cpp)
vantrel_add_test(NAME tst_SecretsNotice LABEL shell kept-secret GUI SOURCES tst_SecretsNotice.cpp)
vantrel_add_test(NAME tst_MainPage LABEL shell desktop says-true last-pieces performance typed-input GUI SOURCES tst_MainPage.cpp TIMEOUT 120)
# Starts the real binary as an extra window: it must be built first.
vantrel_add_test(NAME tst_ShellWindow LABEL shell desktop roots-mounts floor-plan runs-recorded runs-end fail-fast kept-secret GUI SOURCES tst_ShellWindow.cpp TIMEOUT 120)
add_dependencies(tst_ShellWindow vantrel)
# From the menu bar of a new home to the files on disk: comparing, mounting and running a batch.
vantrel_add_test(NAME tst_UserJourneys LABEL journeys GUI SOURCES tst_UserJourneys.cpp TIMEOUT 240)
vantrel_add_test(NAME tst_ShellTray LABEL shell GUI SOURCES tst_ShellTray.cpp TIMEOUT 300)
vantrel_add_test(NAME tst_FirstStart LABEL shell first-start desktop GUI SOURCES tst_FirstStart.cpp TIMEOUT 240)
# The same windows on a desktop with a window manager, which the program starts on a free display and ends
# itself: the X server (Xvfb) and openbox, with its frames, stacking and focus. Besides the 1024 x 768 screen a new
# user starts with, the screens laptops ship with: 1280 x 800 at 125 % (1024 x 640 for the windows) and
# 1366 x 768, each a test of its own so that they run side by side.
math(EXPR first_start_desktop_timeout "480 * ${VANTREL_TEST_TIMEOUT_FACTOR}")
math(EXPR first_start_desktop_function_ms "${first_start_desktop_timeout} * 1000")
foreach(screen "default" "1280x800@1.25" "1366x768")
    set(desktop_environment
        "HOME=${VANTREL_TEST_HOMES}/tst_FirstStartDesktop;VANTREL_TEST_DESKTOP=openbox;QT_LOGGING_RULES=qt.qpa.*=false;QTEST_FUNCTION_TIMEOUT=${first_start_desktop_function_ms};VANTREL_TEST_TIMEOUT_FACTOR=${VANTREL_TEST_TIMEOUT_FACTOR}")
    if(screen STREQUAL "default")
        set(desktop_test tst_FirstStartDesktop)
    else()
        string(REPLACE "@" ";" screen_parts "${screen}")
        list(GET screen_parts 0 screen_size)
        set(desktop_test tst_FirstStartDesktop${screen_size})
        string(APPEND desktop_environment ";VANTREL_TEST_DESKTOP_SCREEN=${screen_size}")
        string(REPLACE "${VANTREL_TEST_HOMES}/tst_FirstStartDesktop" "${VANTREL_TEST_HOMES}/${desktop_test}"
                       desktop_environment "${desktop_environment}")
        list(LENGTH screen_parts screen_part_count)
        if(screen_part_count GREATER 1)
            list(GET screen_parts 1 screen_scale)
            string(APPEND desktop_environment ";QT_SCALE_FACTOR=${screen_scale}")
        endif()
    endif()
    add_test(NAME ${desktop_test} COMMAND $<TARGET_FILE:tst_FirstStart> everyWindowOnTheDesktop)
    # The first frame of the dialogs, read from the X server's own events: a test of its own, as short as it is.
    add_test(NAME ${desktop_test}FirstFrame COMMAND $<TARGET_FILE:tst_FirstStart> firstFrameIsTheFinalSize)
    string(REPLACE "${VANTREL_TEST_HOMES}/${desktop_test}" "${VANTREL_TEST_HOMES}/${desktop_test}FirstFrame"
                   first_frame_environment "${desktop_environment}")
    set_tests_properties(${desktop_test} PROPERTIES ENVIRONMENT "${desktop_environment}")
    set_tests_properties(${desktop_test}FirstFrame PROPERTIES ENVIRONMENT "${first_frame_environment}")
    set_tests_properties(${desktop_test} ${desktop_test}FirstFrame PROPERTIES
        LABELS "shell;first-start;desktop;ci-steady"
        TIMEOUT ${first_start_desktop_timeout}
        FIXTURES_REQUIRED test_homes)
endforeach()
# The main window's least size on a screen lower than it, the offscreen platform given that screen.
vantrel_add_test(NAME tst_SmallScreen LABEL shell first-start ci-steady GUI SOURCES tst_SmallScreen.cpp)
# The real binary started three times in one home on a desktop with a window manager, on the screen a new user has
# and on 1280 x 800 at 125 %: every window inside the screen at each start. Off a desktop it has nothing to run.
vantrel_add_test(NAME tst_SecondStart LABEL shell desktop GUI SOURCES tst_SecondStart.cpp TIMEOUT 60)
add_dependencies(tst_SecondStart vantrel)
math(EXPR second_start_desktop_timeout "600 * ${VANTREL_TEST_TIMEOUT_FACTOR}")
math(EXPR second_start_desktop_function_ms "${second_start_desktop_timeout} * 1000")
foreach(screen "1024x768" "1280x800@1.25")
    string(REPLACE "@" ";" screen_parts "${screen}")
    list(GET screen_parts 0 screen_size)
    set(desktop_test tst_SecondStartDesktop${screen_size})
    set(desktop_environment
        "HOME=${VANTREL_TEST_HOMES}/${desktop_test};VANTREL_TEST_DESKTOP=openbox;VANTREL_TEST_DESKTOP_SCREEN=${screen_size};QT_LOGGING_RULES=qt.qpa.*=false;QTEST_FUNCTION_TIMEOUT=${second_start_desktop_function_ms};VANTREL_TEST_TIMEOUT_FACTOR=${VANTREL_TEST_TIMEOUT_FACTOR}")
    list(LENGTH screen_parts screen_part_count)
    if(screen_part_count GREATER 1)
        list(GET screen_parts 1 screen_scale)
        string(APPEND desktop_environment ";QT_SCALE_FACTOR=${screen_scale}")
    endif()
    add_test(NAME ${desktop_test} COMMAND $<TARGET_FILE:tst_SecondStart>)
    set_tests_properties(${desktop_test} PROPERTIES
        ENVIRONMENT "${desktop_environment}"
        LABELS "shell;desktop;ci-steady"
        TIMEOUT ${second_start_desktop_timeout}
        FIXTURES_REQUIRED test_homes
        RESOURCE_LOCK embedded_rclone_ports)
endforeach()
