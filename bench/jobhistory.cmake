# Job history benchmark: the history window over 100,000 runs of one job; opening, scrolling, sorting
# and the memory it takes.
if(TARGET vantrel_test_support AND TARGET vantrel_gui)
    add_executable(bench_jobhistory ${CMAKE_CURRENT_LIST_DIR}/bench_jobhistory.cpp)
    target_link_libraries(bench_jobhistory PRIVATE vantrel_test_support vantrel_gui)
    set_target_properties(bench_jobhistory PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
