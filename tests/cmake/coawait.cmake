# The co_await check of tools/ (tst_CoAwaitLambdas runs it on the sources) finds each shape it is for, and
# nothing in the shapes it allows: it runs on small trees, each with one planted co_await beside the allowed
# ones, and must name that one alone.
set(coawait_check_script ${CMAKE_CURRENT_LIST_DIR}/../data/coawait/check_coawait.cmake)
set(coawait_check_cases
    "allowed|^co_await check: nothing found\nexit status 0"
    "lambda_by_value|Planted.cpp:3: lambda capturing \\[self\\] as a temporary in co_await\nexit status 1"
    "reference_default_and_a_copy|Planted.cpp:3: lambda capturing \\[&, copy\\] as a temporary in co_await\nexit status 1"
    "if_condition|Planted.cpp:3: co_await in the condition of an if[^\n]*\nexit status 1"
    "if_condition_after_its_init|Planted.cpp:3: co_await in the condition of an if[^\n]*\nexit status 1"
    "while_condition|Planted.cpp:3: co_await in the condition of a while[^\n]*\nexit status 1"
    "for_condition|Planted.cpp:3: co_await in the condition of a for[^\n]*\nexit status 1"
    "switch_condition|Planted.cpp:3: co_await in the condition of a switch[^\n]*\nexit status 1"
    "and_operand|Planted.cpp:3: co_await in an operand of [^\n]*\nexit status 1"
    "or_operand|Planted.cpp:3: co_await in an operand of [^\n]*\nexit status 1"
    "conditional_operand|Planted.cpp:3: co_await in an operand of [^\n]*\nexit status 1")
foreach(coawait_case IN LISTS coawait_check_cases)
    string(REPLACE "|" ";" coawait_case "${coawait_case}")
    list(GET coawait_case 0 case_name)
    list(GET coawait_case 1 case_expected)
    add_test(NAME coawait_${case_name}
        COMMAND ${CMAKE_COMMAND} -DCASE=${case_name} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/coawait_trees
            -DPYTHON=${VANTREL_PYTHON} -DTOOL=${PROJECT_SOURCE_DIR}/tools/check_coawait_lambdas.py
            -P ${coawait_check_script})
    set_tests_properties(coawait_${case_name} PROPERTIES
        LABELS "build;under-load" TIMEOUT 60 PASS_REGULAR_EXPRESSION "${case_expected}")
endforeach()
