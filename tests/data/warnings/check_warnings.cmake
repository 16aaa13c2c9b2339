# Builds one small file with the flags of our targets (cmake/VantrelCommon.cmake) in a project made here, one
# case per run: cmake -DCASE=<case> -DWORK=<folder> -DSOURCE=<project> -DCOMPILER=<c++> -DGENERATOR=<generator>
# -P check_warnings.cmake. The build's output is printed with its outcome; the test's expected message decides.
#   planted_error    a shadowed local, warnings as errors: the build fails on it
#   planted_warning  the same file as a user builds it: a warning, and the build goes on
#   qt_clean         a file of ours over Qt's, QCoro's and QtKeychain's headers, warnings as errors: their own
#                    code does not count
cmake_minimum_required(VERSION 3.25)
set(root ${WORK}/${CASE})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/src)

file(WRITE ${root}/src/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(warnings_check VERSION 1.0.0 LANGUAGES CXX)
find_package(Qt6 REQUIRED COMPONENTS Core Network Widgets Test)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(Qt6Keychain REQUIRED)
include(${SOURCE}/cmake/VantrelCommon.cmake)
add_library(checked OBJECT checked.cpp)
target_link_libraries(checked PRIVATE vantrel_common Qt6::Core Qt6::Network Qt6::Widgets Qt6::Test QCoro6::Core
    qt6keychain)
")

if(CASE STREQUAL "planted_error" OR CASE STREQUAL "planted_warning")
    file(WRITE ${root}/src/checked.cpp [[
#include <QString>

int plantedTotal(const QString &text)
{
    int total = 0;
    for (QChar c : text) {
        int total = c.unicode();
        if (total > 0)
            ++total;
    }
    return total;
}
]])
else()
    file(WRITE ${root}/src/checked.cpp [[
#include <QApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qt6keychain/keychain.h>

QCoro::Task<int> checkedWait(QTimer *timer)
{
    co_await qCoro(timer, &QTimer::timeout);
    co_return timer->interval();
}

int checkedLength(const QString &text)
{
    return int(text.size());
}
]])
endif()

if(CASE STREQUAL "planted_warning")
    set(as_errors OFF)
else()
    set(as_errors ON)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${root}/src -B ${root}/build -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${COMPILER} -DVANTREL_PCH=OFF -DVANTREL_WARNINGS_AS_ERRORS=${as_errors}
    RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the check's project did not configure:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${root}/build
    RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(built EQUAL 0)
    message("${output}\nbuild succeeded")
else()
    message("${output}\nbuild failed")
endif()
