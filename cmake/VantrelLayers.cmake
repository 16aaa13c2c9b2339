# The core's folders in the order they build on each other: a file includes headers of its own folder and of
# folders earlier in the list, never of a later one. A domain folder of controller/ has a place of its own; files
# directly in controller/ are the wiring point and the services that join several domains, so they come last.
# Configuring stops on an include that goes the wrong way, and on a core folder that has no place.
set(VANTREL_CORE_LAYERS
    util config model l10n db
    controller/settings controller/state controller/rc
    platform
    controller/remotes controller/connection controller/notify controller/icloud controller/jobs
    controller/batch controller/mounts controller/compare controller/scheduler controller/chat
    service web_server
    controller)

# The layer of a path below src/vantrel: controller/<domain>/ for files in a domain folder of controller/, the
# first folder otherwise.
function(vantrel_layer_of PATH VAR)
    if(PATH MATCHES "^(controller/[^/]+)/")
        set(${VAR} ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(PATH MATCHES "^([^/]+)/")
        set(${VAR} ${CMAKE_MATCH_1} PARENT_SCOPE)
    else()
        set(${VAR} "" PARENT_SCOPE)
    endif()
endfunction()

function(vantrel_check_core_layers ROOT)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ROOT}/*.cpp ${ROOT}/*.h)
    set(problems)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH relative ${ROOT} ${source})
        vantrel_layer_of(${relative} layer)
        string(REGEX MATCH "^[^/]+" top "${relative}")
        if(NOT top IN_LIST VANTREL_CORE_FOLDERS)
            continue()
        endif()
        list(FIND VANTREL_CORE_LAYERS "${layer}" position)
        if(position EQUAL -1)
            list(APPEND problems "src/vantrel/${relative}: folder '${layer}' has no place in VANTREL_CORE_LAYERS")
            continue()
        endif()
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
            if(NOT EXISTS ${ROOT}/${included})
                continue()
            endif()
            vantrel_layer_of(${included} included_layer)
            list(FIND VANTREL_CORE_LAYERS "${included_layer}" included_position)
            if(included_position GREATER position)
                list(APPEND problems
                    "src/vantrel/${relative} (${layer}) includes ${included} (${included_layer}), which comes later")
            endif()
        endforeach()
    endforeach()
    if(problems)
        list(JOIN problems "\n  " text)
        message(FATAL_ERROR "Core folders include against their order (VANTREL_CORE_LAYERS, cmake/VantrelLayers.cmake):\n  ${text}")
    endif()
endfunction()
