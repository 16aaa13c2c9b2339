# The application at rest with both panels for a minute: CPU time and wake-ups of it and its rclone, read
# from /proc. Run it under a display server (xvfb-run); it prints its figures and is never run by CTest.
add_executable(bench_idle ${CMAKE_CURRENT_LIST_DIR}/idle.cpp)
target_link_libraries(bench_idle PRIVATE vantrel_common Qt6::Core)
target_compile_definitions(bench_idle PRIVATE VANTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
set_target_properties(bench_idle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
add_dependencies(bench_idle vantrel)
