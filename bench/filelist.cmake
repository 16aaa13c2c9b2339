# The explorer's file list over a local folder of 100,000 files through a real rclone rcd: first rows,
# sorting, scrolling and peak memory; bench_filelist1m over a folder of a million.
if(TARGET vantrel_test_support AND TARGET vantrel_gui)
    add_executable(bench_filelist ${CMAKE_CURRENT_LIST_DIR}/bench_filelist.cpp)
    target_link_libraries(bench_filelist PRIVATE vantrel_test_support vantrel_gui)
    set_target_properties(bench_filelist PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    add_executable(bench_filelist1m ${CMAKE_CURRENT_LIST_DIR}/bench_filelist.cpp)
    target_link_libraries(bench_filelist1m PRIVATE vantrel_test_support vantrel_gui)
    target_compile_definitions(bench_filelist1m PRIVATE BENCH_FILELIST_COUNT=1000000)
    set_target_properties(bench_filelist1m PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
