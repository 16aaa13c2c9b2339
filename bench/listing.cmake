# Listing benchmark: a folder of 10,000 and 100,000 files through a real rclone rcd against rclone's own
# answer; bench_listing1m lists a folder of a million.
if(TARGET vantrel_test_support)
    add_executable(bench_listing ${CMAKE_CURRENT_LIST_DIR}/bench_listing.cpp)
    target_link_libraries(bench_listing PRIVATE vantrel_test_support)
    set_target_properties(bench_listing PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    add_executable(bench_listing1m ${CMAKE_CURRENT_LIST_DIR}/bench_listing.cpp)
    target_link_libraries(bench_listing1m PRIVATE vantrel_test_support)
    target_compile_definitions(bench_listing1m PRIVATE BENCH_LISTING_COUNTS=1000000)
    set_target_properties(bench_listing1m PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
