# Runs scripts/format on a small checkout made here, one case per run:
# cmake -DCASE=<case> -DWORK=<folder> -DSOURCE=<project> -P check_format.cmake. The script's own output is
# printed with its exit status; the test's expected message decides.
cmake_minimum_required(VERSION 3.25)
find_program(GIT git REQUIRED)
set(root ${WORK}/${CASE})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root})
file(COPY ${SOURCE}/.clang-format DESTINATION ${root})

# A file in the style, tracked.
file(WRITE ${root}/src/util/Tidy.cpp [[
#include "util/Tidy.h"

int tidy(int value)
{
    return value + 1;
}
]])
# Misformatted files the check leaves alone: one not tracked, one tracked outside src/, tests/ and bench/.
file(WRITE ${root}/src/util/Scratch.cpp "int   scratch( ) {return 0;}\n")
file(WRITE ${root}/tools/Helper.cpp "int   helper( ) {return 0;}\n")
set(tracked src/util/Tidy.cpp tools/Helper.cpp)

if(CASE STREQUAL "misformatted" OR CASE STREQUAL "formatted_in_place")
    # Tracked sources out of style: an include order, a brace, spacing.
    file(WRITE ${root}/tests/tst_Untidy.cpp [[
#include <QTest>
#include <QDir>

int untidy(int value) {
    return value+1;
}
]])
    file(WRITE ${root}/bench/Untidy.h "#pragma once\nstruct Untidy { int a; };\n")
    list(APPEND tracked tests/tst_Untidy.cpp bench/Untidy.h)
endif()

execute_process(COMMAND ${GIT} init -q WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GIT} add ${tracked} WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)

if(CASE STREQUAL "formatted_in_place")
    execute_process(COMMAND ${SOURCE}/scripts/format ${root} OUTPUT_VARIABLE formatted ERROR_VARIABLE formatted)
    message("${formatted}")
endif()
execute_process(COMMAND ${SOURCE}/scripts/format --check ${root}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}exit status ${status}")
