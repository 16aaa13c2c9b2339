# Every tracked source follows the repository's .clang-format: scripts/format --check on the checkout, and on
# small checkouts made by tests/data/format/check_format.cmake that show what it finds and what it leaves alone.
set(format_check_script ${CMAKE_CURRENT_LIST_DIR}/../data/format/check_format.cmake)
set(format_check_cases
    "tidy|format: all 1 files follow .clang-format\nexit status 0"
    "misformatted|format: 2 of 3 files differ from .clang-format[^\n]*\nbench/Untidy.h\ntests/tst_Untidy.cpp\nexit status 1"
    "formatted_in_place|format: 3 files formatted.*format: all 3 files follow .clang-format\nexit status 0")
foreach(format_case IN LISTS format_check_cases)
    string(REPLACE "|" ";" format_case "${format_case}")
    list(GET format_case 0 case_name)
    list(GET format_case 1 case_expected)
    add_test(NAME format_${case_name}
        COMMAND ${CMAKE_COMMAND} -DCASE=${case_name} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/format_trees
            -DSOURCE=${PROJECT_SOURCE_DIR} -P ${format_check_script})
    set_tests_properties(format_${case_name} PROPERTIES
        LABELS "build;floor-plan" TIMEOUT 60 PASS_REGULAR_EXPRESSION "${case_expected}")
endforeach()

# A checkout that is not a git one has no tracked files to check: the script says so and the test is skipped.
add_test(NAME format_tree COMMAND ${PROJECT_SOURCE_DIR}/scripts/format --check ${PROJECT_SOURCE_DIR})
set_tests_properties(format_tree PROPERTIES LABELS "build;floor-plan" TIMEOUT 300 SKIP_RETURN_CODE 77)
