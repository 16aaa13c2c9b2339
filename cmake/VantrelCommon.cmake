# Flags every target of ours shares. Link vantrel_common, never set flags per target.
add_library(vantrel_common INTERFACE)
target_compile_features(vantrel_common INTERFACE cxx_std_20)
target_compile_options(vantrel_common INTERFACE -Wall -Wextra -Wpedantic -fcoroutines)
target_compile_definitions(vantrel_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_USE_QSTRINGBUILDER
    VANTREL_VERSION="${PROJECT_VERSION}")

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
