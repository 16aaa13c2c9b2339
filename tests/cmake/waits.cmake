# A test waits for the thing it expects, never a fixed time standing in for it: a fixed wait without its
# marker fails the suite. The check runs on small trees with one planted wait each, then on the real tests.
set(wait_check_script ${CMAKE_CURRENT_LIST_DIR}/../data/waits/check_waits.cmake)
set(wait_check_cases
    "allowed|waits: every fixed wait says why\nexit status 0"
    "bare_qwait|controller/tst_Bare.cpp:4: QTest::qWait without a marker.*exit status 1"
    "marker_too_far|controller/tst_Far.cpp:5: QTest::qWait without a marker.*exit status 1"
    "thread_sleep|support/Helper.h:3: QThread::msleep without a marker.*exit status 1"
    "std_sleep|support/Responder.cpp:3: std::this_thread::sleep_for without a marker.*exit status 1")
foreach(wait_case IN LISTS wait_check_cases)
    string(REPLACE "|" ";" wait_case "${wait_case}")
    list(GET wait_case 0 case_name)
    list(GET wait_case 1 case_expected)
    add_test(NAME waits_${case_name}
        COMMAND ${CMAKE_COMMAND} -DCASE=${case_name} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/wait_trees
            -DPYTHON=${VANTREL_PYTHON} -DTOOL=${PROJECT_SOURCE_DIR}/tools/check_test_waits.py -P ${wait_check_script})
    set_tests_properties(waits_${case_name} PROPERTIES
        LABELS "build;floor-plan" TIMEOUT 60 PASS_REGULAR_EXPRESSION "${case_expected}")
endforeach()

add_test(NAME waits_tree
    COMMAND ${VANTREL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/check_test_waits.py tests
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(waits_tree PROPERTIES LABELS "build;floor-plan" TIMEOUT 60)
