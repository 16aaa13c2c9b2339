# Folder comparison benchmark: two generated local trees compared through a real rclone rcd against rclone check.
if(TARGET vantrel_test_support)
    add_executable(bench_compare ${CMAKE_CURRENT_LIST_DIR}/bench_compare.cpp)
    target_link_libraries(bench_compare PRIVATE vantrel_test_support)
    set_target_properties(bench_compare PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
