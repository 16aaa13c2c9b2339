# The transfer tab during four real copies, then twenty: UI-thread time on the rows and the longest stall.
if(TARGET vantrel_test_support AND TARGET vantrel_gui)
    add_executable(bench_infopanel ${CMAKE_CURRENT_LIST_DIR}/bench_infopanel.cpp)
    target_link_libraries(bench_infopanel PRIVATE vantrel_test_support vantrel_gui)
    set_target_properties(bench_infopanel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
