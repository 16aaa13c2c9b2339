# Start-up of the application binary: first shown frame and resident memory. Run it under a
# display server (xvfb-run); it prints its figures and is never run by CTest.
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(bench_startup PRIVATE vantrel_common Qt6::Core Qt6::Network)
target_compile_definitions(bench_startup PRIVATE VANTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
set_target_properties(bench_startup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
add_dependencies(bench_startup vantrel)
