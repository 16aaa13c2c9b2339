# Every folder of src/vantrel belongs to exactly one side. vantrel_core never links Gui or Widgets; the GUI side
# holds the process entry, root view and app lock (app/) and the views (view/).
set(VANTREL_CORE_FOLDERS config controller db l10n model platform service util web_server)
set(VANTREL_GUI_FOLDERS app view)

# The core's folders in the order they build on each other: a file includes headers of its own folder and of
# folders earlier in the list, never of a later one. A domain folder of controller/ has a place of its own; files
# directly in controller/ are the wiring point and the services that join several domains, so they come last.
# Configuring stops on an include that goes the wrong way, and on a core folder that has no place.
set(VANTREL_CORE_LAYERS
    util config model l10n db
    controller/settings controller/state
    platform
    controller/rc
    controller/remotes controller/connection controller/notify controller/icloud controller/jobs
    controller/batch controller/mounts controller/compare controller/scheduler controller/chat
    service web_server
    controller)

# The GUI's folders in the same kind of order, lowest first: the shared components; the views of one domain
# each, which build only on the components; the views that host or open some of those; the explorer, job
# manager and menu bar, which open views of several domains; app/, the process entry and the GUI's wiring point.
# A GUI file may include any core header; a core file never includes a GUI header.
set(VANTREL_GUI_LAYERS
    view/components
    view/connection view/filters view/schedules view/pickers view/settings view/infoview view/icloud
    view/jobs view/remotes view/compare view/mounts view/shell view/batch
    view/explorer view/jobmanager view/menu
    app)

# The layer of a path below src/vantrel: controller/<domain>/ or view/<area>/ for files in a folder of
# controller/ or view/ (and below it), the first folder otherwise.
function(vantrel_layer_of PATH VAR)
    if(PATH MATCHES "^((controller|view)/[^/]+)/")
        set(${VAR} ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(PATH MATCHES "^([^/]+)/")
        set(${VAR} ${CMAKE_MATCH_1} PARENT_SCOPE)
    else()
        set(${VAR} "" PARENT_SCOPE)
    endif()
endfunction()

# The file below ROOT that an include names, as a path relative to ROOT, or nothing when it names no file there
# (a Qt or system header, a file of lumafold). Tried as the compiler would: beside the including file first, then
# from the include folders (src/vantrel and src/).
function(vantrel_resolve_include ROOT SOURCE_DIR SPELLED VAR)
    set(${VAR} "" PARENT_SCOPE)
    get_filename_component(src_dir ${ROOT} DIRECTORY)
    foreach(base IN ITEMS ${SOURCE_DIR} ${ROOT} ${src_dir})
        get_filename_component(candidate "${SPELLED}" ABSOLUTE BASE_DIR ${base})
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
            file(RELATIVE_PATH relative ${ROOT} ${candidate})
            if(relative MATCHES "^\\.\\./")
                return()
            endif()
            set(${VAR} ${relative} PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# Checks the files of one side against its order. LAYERS names the list of layers, FOLDERS the list of top
# folders of src/vantrel that belong to the side, BELOW the list of top folders of the side it builds on (an
# include of those is always allowed; one of any other folder outside the side is not). TITLE names the side in
# the message. Every problem found is listed before configuring stops.
function(vantrel_check_layers ROOT LAYERS FOLDERS BELOW TITLE)
    # A new file brings the configuration back, so that it is checked too; a script (the check's own test)
    # cannot ask for that.
    set(depends CONFIGURE_DEPENDS)
    if(CMAKE_SCRIPT_MODE_FILE)
        set(depends)
    endif()
    file(GLOB_RECURSE sources ${depends} ${ROOT}/*.cpp ${ROOT}/*.h)
    set(problems)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH relative ${ROOT} ${source})
        vantrel_layer_of(${relative} layer)
        string(REGEX MATCH "^[^/]+" top "${relative}")
        if(NOT top IN_LIST ${FOLDERS})
            continue()
        endif()
        list(FIND ${LAYERS} "${layer}" position)
        if(position EQUAL -1)
            list(APPEND problems "src/vantrel/${relative}: folder '${layer}' has no place in ${LAYERS}")
            continue()
        endif()
        # Every spelling the compiler accepts: quotes or angle brackets, a path from src/vantrel, from src/ or
        # relative to the including file ("../explorer/X.h"), all resolved to the file they name.
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
        get_filename_component(source_dir ${source} DIRECTORY)
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]+)[\">].*$" "\\1" spelled "${line}")
            vantrel_resolve_include(${ROOT} ${source_dir} "${spelled}" included)
            if(NOT included)
                continue()
            endif()
            vantrel_layer_of(${included} included_layer)
            string(REGEX MATCH "^[^/]+" included_top "${included}")
            if(NOT included_top IN_LIST ${FOLDERS})
                if(NOT included_top IN_LIST ${BELOW})
                    list(APPEND problems
                        "src/vantrel/${relative} (${layer}) includes ${included}, which is neither ${TITLE} nor below it")
                endif()
                continue()
            endif()
            list(FIND ${LAYERS} "${included_layer}" included_position)
            if(included_position GREATER position)
                list(APPEND problems
                    "src/vantrel/${relative} (${layer}) includes ${included} (${included_layer}), which comes later")
            endif()
        endforeach()
    endforeach()
    if(problems)
        list(JOIN problems "\n  " text)
        message(FATAL_ERROR "${TITLE} folders include against their order (${LAYERS}, cmake/VantrelLayers.cmake):\n  ${text}")
    endif()
endfunction()

# The core builds on nothing of src/vantrel outside it; the GUI builds on the core.
function(vantrel_check_core_layers ROOT)
    set(nothing_below)
    vantrel_check_layers(${ROOT} VANTREL_CORE_LAYERS VANTREL_CORE_FOLDERS nothing_below "Core")
endfunction()

function(vantrel_check_gui_layers ROOT)
    vantrel_check_layers(${ROOT} VANTREL_GUI_LAYERS VANTREL_GUI_FOLDERS VANTREL_CORE_FOLDERS "GUI")
endfunction()
