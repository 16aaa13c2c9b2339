# The folder comparison window over two generated local trees of 100,000 files through a real rclone rcd:
# first rows, UI stalls while comparing, scrolling and toggling, and peak memory; bench_compareview1m over
# trees of a million files each.
if(TARGET vantrel_test_support AND TARGET vantrel_gui)
    add_executable(bench_compareview ${CMAKE_CURRENT_LIST_DIR}/bench_compareview.cpp)
    target_link_libraries(bench_compareview PRIVATE vantrel_test_support vantrel_gui)
    set_target_properties(bench_compareview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    add_executable(bench_compareview1m ${CMAKE_CURRENT_LIST_DIR}/bench_compareview.cpp)
    target_link_libraries(bench_compareview1m PRIVATE vantrel_test_support vantrel_gui)
    target_compile_definitions(bench_compareview1m PRIVATE BENCH_COMPARE_FILES=1000000)
    set_target_properties(bench_compareview1m PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
