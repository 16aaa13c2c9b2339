# The unity build's rule checked rather than hoped for: no two source files of one folder define the same
# file-scope name (they would break the build the day they land in one batch). Reads the sources only.
add_test(NAME tst_FileScopeNames
    COMMAND ${VANTREL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/check_file_scope_names.py src tests/support
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(tst_FileScopeNames PROPERTIES LABELS build TIMEOUT 60)

# The wiring test knows every hook slot that the headers declare, so a new hook cannot stay empty unseen.
add_test(NAME tst_HookSlotsListed
    COMMAND ${VANTREL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/check_hook_slots.py src tests/app/tst_HookWiring.cpp
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(tst_HookSlotsListed PROPERTIES LABELS build TIMEOUT 60)

# A lambda that captures by value, written as a temporary inside a co_await expression, is destroyed twice
# by the compiler in use; the check finds such lambdas before they corrupt the heap.
add_test(NAME tst_CoAwaitLambdas
    COMMAND ${VANTREL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/check_coawait_lambdas.py src tests
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(tst_CoAwaitLambdas PROPERTIES LABELS build TIMEOUT 60)
