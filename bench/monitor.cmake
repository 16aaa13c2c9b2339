# Transfer monitor benchmark: real copies of many small files into a memory remote, monitored to the end.
if(TARGET vantrel_test_support)
    add_executable(bench_monitor ${CMAKE_CURRENT_LIST_DIR}/bench_monitor.cpp)
    target_link_libraries(bench_monitor PRIVATE vantrel_test_support)
    set_target_properties(bench_monitor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
