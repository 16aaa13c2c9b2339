# Warnings as errors stop a build on a warning in our code and only there: a planted shadowed local fails the
# build with the option on and warns with it off, and the Qt, QCoro and QtKeychain headers (system headers) pass
# with it on.
set(warnings_check_script ${CMAKE_CURRENT_LIST_DIR}/../data/warnings/check_warnings.cmake)
set(warnings_check_cases
    "planted_error|checked\\.cpp:7:13: error: declaration of [^ ]*total[^ ]* shadows a previous local \\[-Werror=shadow\\].*build failed"
    "planted_warning|checked\\.cpp:7:13: warning: declaration of [^ ]*total[^ ]* shadows a previous local \\[-Wshadow\\].*build succeeded"
    # With warnings as errors, any warning there would have failed the build.
    "qt_clean|build succeeded")
foreach(warnings_case IN LISTS warnings_check_cases)
    string(REPLACE "|" ";" warnings_case "${warnings_case}")
    list(GET warnings_case 0 case_name)
    list(GET warnings_case 1 case_expected)
    add_test(NAME warnings_${case_name}
        COMMAND ${CMAKE_COMMAND} -DCASE=${case_name} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/warnings_checks
            -DSOURCE=${PROJECT_SOURCE_DIR} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DGENERATOR=${CMAKE_GENERATOR}"
            -P ${warnings_check_script})
    set_tests_properties(warnings_${case_name} PROPERTIES
        LABELS "build;floor-plan" TIMEOUT 120 PASS_REGULAR_EXPRESSION "${case_expected}")
endforeach()
