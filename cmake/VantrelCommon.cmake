# Flags every target of ours shares. Link vantrel_common, never set flags per target.
add_library(vantrel_common INTERFACE)
target_compile_features(vantrel_common INTERFACE cxx_std_20)
target_compile_options(vantrel_common INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Woverloaded-virtual
    -Wnon-virtual-dtor -fcoroutines)
# Our code builds without a warning. CI makes each one an error (scripts/test turns this on when CI is set), so a
# new warning cannot land; a user's build stays off, so a newer compiler's new warnings cannot stop it. The Qt,
# QCoro and QtKeychain headers come in as system headers (imported targets), so their warnings do not count.
option(VANTREL_WARNINGS_AS_ERRORS "Make every compiler warning in our own code an error" OFF)
if(VANTREL_WARNINGS_AS_ERRORS)
    target_compile_options(vantrel_common INTERFACE -Werror)
endif()
# QT_NO_KEYWORDS: Qt's macros are spelled Q_SIGNALS, Q_SLOTS and Q_EMIT, so that "signals", "slots", "emit" stay
# plain names (a library header may use them) and one spelling holds everywhere.
target_compile_definitions(vantrel_common INTERFACE
    QT_NO_KEYWORDS
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_USE_QSTRINGBUILDER
    VANTREL_VERSION="${VANTREL_VERSION}"
    VANTREL_APP_ID="${VANTREL_APP_ID}")

# Debug information of the optimised build: line tables (-g1) give a backtrace its files and lines and compile
# in two thirds of the time of full information (-g), which follows every variable through the optimiser. Set
# it to -g for a RelWithDebInfo build to step through in a debugger, or build Debug.
set(VANTREL_OPTIMISED_DEBUG_INFO -g1 CACHE STRING "Debug information option of RelWithDebInfo builds")
target_compile_options(vantrel_common INTERFACE $<$<CONFIG:RelWithDebInfo>:${VANTREL_OPTIMISED_DEBUG_INFO}>)

# Debian's hardening, as its packages are built: stack guards in functions with arrays or addresses of locals,
# checked string and memory functions (_FORTIFY_SOURCE), and after loading a read-only relocation table with
# every symbol bound at once (relro, now), so that no table of addresses stays writable while the program runs.
# The C library's checks need the optimiser (without it the header warns and checks nothing): they come with the
# optimised build types, except on a target that turns the optimiser off and says so (VANTREL_UNOPTIMISED, the
# test programs, tests/CMakeLists.txt).
target_compile_options(vantrel_common INTERFACE -fstack-protector-strong
    $<$<AND:$<CONFIG:RelWithDebInfo,Release,MinSizeRel>,$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTREL_UNOPTIMISED>>>>:-D_FORTIFY_SOURCE=2>)
target_link_options(vantrel_common INTERFACE LINKER:-z,relro LINKER:-z,now)

# Our shared libraries bind their calls to their own functions at link time (as Qt's libraries do): the
# dynamic loader then looks up far fewer symbols at start, and those calls skip the lazy-binding stubs.
# Programs must be position independent for this (function addresses taken in a program then come from
# the library), which is the default of the compilers we use and what Qt already asks for.
target_link_options(vantrel_common INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:-Bsymbolic-functions>)

# Collects every source below DIR (recursively) into VAR, skipping the paths that match EXCLUDE_REGEX.
function(vantrel_collect_sources VAR DIR)
    cmake_parse_arguments(ARG "" "EXCLUDE_REGEX" "" ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${DIR}/*.cpp" "${DIR}/*.h")
    if(ARG_EXCLUDE_REGEX)
        list(FILTER found EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
    endif()
    set(${VAR} ${found} PARENT_SCOPE)
endfunction()

# Ninja runs moc for a target again only when one of the files it read last time changes; a file that a
# glob has just found is not among them, so a new QObject class would link without its moc code until a
# clean build. When the target's source list changes, its autogen stamp is removed, so moc runs again.
function(vantrel_autogen_follows_sources TARGET)
    get_target_property(sources ${TARGET} SOURCES)
    list(SORT sources)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${sources}")
        file(WRITE ${list_file} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_autogen/timestamp)
    endif()
endfunction()

# The linker: mold where it is installed (scripts/setup installs it), the compiler's default otherwise.
include(CheckLinkerFlag)
find_program(VANTREL_MOLD mold)
if(VANTREL_MOLD)
    check_linker_flag(CXX -fuse-ld=mold VANTREL_LINKER_MOLD)
endif()
if(VANTREL_LINKER_MOLD)
    # A target that picks its own linker sets VANTREL_OWN_LINKER (the program, src/CMakeLists.txt).
    target_link_options(vantrel_common INTERFACE
        $<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTREL_OWN_LINKER>>>:-fuse-ld=mold>)
endif()

# Precompiled Qt headers. GCC takes a precompiled header only where the options it was made with still hold
# (-fPIC for libraries but -fPIE for programs; Qt's module macros such as QT_WIDGETS_LIB, which QtTest reads),
# so there is one per kind of target, made by one target and reused by the others of that kind:
#   core     the core libraries and the test fixtures library
#   gui      vantrel_gui
#   test     test programs without widgets (and the benchmarks)
#   guitest  test programs with widgets
# The list is forced into every file of those targets, so a file that forgets an include still compiles:
# configure with -DVANTREL_PCH=OFF to check that every file includes what it uses.
option(VANTREL_PCH "Precompile the Qt headers" ON)
set(VANTREL_PCH_HEADERS_core
    <chrono> <functional> <memory> <optional> <utility>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QJsonValue> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSettings> <QStandardPaths> <QString>
    <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>
    <qcoro/qcorotask.h> <qcoro/qcorosignal.h>)
set(VANTREL_PCH_HEADERS_widgets
    <QApplication> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QMessageBox> <QPushButton> <QVBoxLayout>
    <QWidget>)
set(VANTREL_PCH_HEADERS_testlib <QSignalSpy> <QTemporaryDir> <QTest>)
set(VANTREL_PCH_HEADERS_gui ${VANTREL_PCH_HEADERS_core} ${VANTREL_PCH_HEADERS_widgets})
set(VANTREL_PCH_HEADERS_test ${VANTREL_PCH_HEADERS_core} ${VANTREL_PCH_HEADERS_testlib})
set(VANTREL_PCH_HEADERS_guitest ${VANTREL_PCH_HEADERS_gui} ${VANTREL_PCH_HEADERS_testlib})

# vantrel_make_pch(TARGET KIND): TARGET makes the precompiled header of KIND for every target of that kind.
function(vantrel_make_pch TARGET KIND)
    if(NOT DEFINED VANTREL_PCH_HEADERS_${KIND})
        message(FATAL_ERROR "vantrel_make_pch: no precompiled header kind '${KIND}'")
    endif()
    if(VANTREL_PCH)
        target_precompile_headers(${TARGET} PRIVATE ${VANTREL_PCH_HEADERS_${KIND}})
        set_property(GLOBAL PROPERTY VANTREL_PCH_MAKER_${KIND} ${TARGET})
    endif()
endfunction()

# vantrel_use_pch(TARGET KIND): TARGET compiles with the precompiled header of KIND, when one is made.
function(vantrel_use_pch TARGET KIND)
    get_property(maker GLOBAL PROPERTY VANTREL_PCH_MAKER_${KIND})
    if(VANTREL_PCH AND maker)
        target_precompile_headers(${TARGET} REUSE_FROM ${maker})
    endif()
endfunction()

# Unity batches: the libraries compile their files a few at a time in one translation unit, so the Qt and
# standard headers and the templates they instantiate are parsed and generated once per batch instead of once
# per file. Configure with -DVANTREL_UNITY=OFF to compile each file alone (to check that a file includes what it
# uses, or to find a name two files of a batch both define). A file with options of its own stays out of the
# batches (SKIP_UNITY_BUILD_INCLUSION).
option(VANTREL_UNITY "Compile the libraries in unity batches" ON)
set(VANTREL_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch")
function(vantrel_unity TARGET)
    if(VANTREL_UNITY)
        set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VANTREL_UNITY_BATCH_SIZE})
        # GCC takes every file of a batch for a header, and warns when a coroutine's frame there holds a
        # type of the file's anonymous namespace, which is only wrong in a real header.
        target_compile_options(${TARGET} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
