# Folder comparison benchmark: two generated local trees compared through a real rclone rcd against rclone check
# and against listing both trees; bench_compare1m over trees of a million files each.
if(TARGET vantrel_test_support)
    add_executable(bench_compare ${CMAKE_CURRENT_LIST_DIR}/bench_compare.cpp)
    target_link_libraries(bench_compare PRIVATE vantrel_test_support)
    set_target_properties(bench_compare PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    add_executable(bench_compare1m ${CMAKE_CURRENT_LIST_DIR}/bench_compare.cpp)
    target_link_libraries(bench_compare1m PRIVATE vantrel_test_support)
    target_compile_definitions(bench_compare1m PRIVATE BENCH_COMPARE_FILES=1000000)
    set_target_properties(bench_compare1m PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
