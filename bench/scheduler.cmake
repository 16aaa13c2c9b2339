# Scheduler benchmark: 1,000 saved jobs on varied schedules; the time to reschedule them all and the CPU
# time of one minute tick.
if(TARGET vantrel_test_support)
    add_executable(bench_scheduler ${CMAKE_CURRENT_LIST_DIR}/bench_scheduler.cpp)
    target_link_libraries(bench_scheduler PRIVATE vantrel_test_support)
    set_target_properties(bench_scheduler PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
