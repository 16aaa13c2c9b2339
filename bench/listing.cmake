# Listing benchmark: a local folder of many files through a real rclone rcd.
if(TARGET vantrel_test_support)
    add_executable(bench_listing ${CMAKE_CURRENT_LIST_DIR}/bench_listing.cpp)
    target_link_libraries(bench_listing PRIVATE vantrel_test_support)
    set_target_properties(bench_listing PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
