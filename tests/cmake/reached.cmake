# Every function of the sources is called by the application, or declared on purpose as a way in for tests
# (tools/check_reached_functions.py). The check runs on small trees, each with planted functions that only
# tests call or that nothing calls beside the allowed shapes (a prototype, a caller that is dead itself, a call
# of itself, a common name called where the function cannot be seen, an overload that takes other arguments
# than the calls pass, a member sharing its name with another class's, virtual functions nobody calls, a way in
# that does not say why tests need it), and must name those alone; then on the real sources.
set(reached_check_script ${CMAKE_CURRENT_LIST_DIR}/../data/reached/check_reached.cmake)
set(reached_check_cases
    "allowed|^reached functions: the application calls every function of the sources\nexit status 0"
    "test_only|^test_only/src/Parser.h:2: nestingDepth is called by tests only[^\n]*\nexit status 1"
    "after_the_group|^after_the_group/src/Panel.h:8: Panel::panelWidth is called by tests only[^\n]*\nexit status 1"
    "after_a_blank_line|^after_a_blank_line/src/Panel.h:8: Panel::panelWidth is called by tests only[^\n]*\nexit status 1"
    "no_reason|^no_reason/src/Panel.h:5: a way in for tests without its reason[^\n]*\nexit status 1"
    "seam_nothing_calls|^seam_nothing_calls/src/Store.h:6: Store::waitingRows is called by nothing[^\n]*\nexit status 1"
    "named_in_a_comment|^named_in_a_comment/src/Store.h:6: Store::reload is called by nothing[^\n]*\nexit status 1"
    "prototype|^prototype/src/Format.cpp:2: padded is called by nothing[^\n]*\nexit status 1"
    "dead_chain|^dead_chain/src/Report.h:3: reportBody is called by nothing[^\n]*\ndead_chain/src/Report.h:2: reportTitle is called by nothing[^\n]*\nexit status 1"
    "self_recursion|^self_recursion/src/Tree.h:6: depthOf is called by nothing[^\n]*\nexit status 1"
    "common_name|^common_name/src/Basket.h:6: Basket::clear is called by nothing[^\n]*\nexit status 1"
    "overload|^overload/src/FileOperation.h:11: FileOperation::deleteItems is called by nothing[^\n]*\nexit status 1"
    "same_name_member|^same_name_member/src/CompareDeleteItemNotifier.h:9: CompareDeleteItemNotifier::isEmpty is called by nothing[^\n]*\nexit status 1"
    "virtual|^virtual/src/Shape.h:9: Shape::describe is called by nothing[^\n]*\nvirtual/src/Shape.h:16: Square::describe is called by nothing[^\n]*\nvirtual/src/Shape.h:22: Unmade::event is called by nothing[^\n]*\nexit status 1")
foreach(reached_case IN LISTS reached_check_cases)
    string(REPLACE "|" ";" reached_case "${reached_case}")
    list(GET reached_case 0 case_name)
    list(GET reached_case 1 case_expected)
    add_test(NAME reached_${case_name}
        COMMAND ${CMAKE_COMMAND} -DCASE=${case_name} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/reached_trees
            -DPYTHON=${VANTREL_PYTHON} -DTOOL=${PROJECT_SOURCE_DIR}/tools/check_reached_functions.py
            -P ${reached_check_script})
    set_tests_properties(reached_${case_name} PROPERTIES
        LABELS "build;floor-plan;fail-fast" TIMEOUT 60 PASS_REGULAR_EXPRESSION "${case_expected}")
endforeach()

add_test(NAME reached_tree
    COMMAND ${VANTREL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/check_reached_functions.py src tests bench
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(reached_tree PROPERTIES LABELS "build;floor-plan;fail-fast" TIMEOUT 60)
