# Runs the configure-time check of the folders' include order (cmake/VantrelLayers.cmake) on a small tree made
# here, one case per run: cmake -DCASE=<case> -DWORK=<folder> -P check_layers.cmake. A case that breaks the
# order stops with the check's message; a case within it ends quietly.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/VantrelLayers.cmake)

set(VANTREL_CORE_FOLDERS util controller)
set(VANTREL_GUI_FOLDERS app view)
# The tree stands where src/vantrel stands in the project, one folder below a folder of its own, so that a path
# from that folder ("vantrel/view/...") is one of the spellings to check.
set(CASE_TOP vantrel)
set(root ${WORK}/${CASE}/${CASE_TOP})
file(REMOVE_RECURSE ${WORK}/${CASE})

# Files the cases include; each exists, since the check ignores includes it cannot find below the root.
set(files
    util/Clock.h controller/jobs/JobRunner.h controller/rc/API.h
    view/components/SharedDialogs.h view/explorer/ExplorerView.h view/menu/MainMenuBar.h app/GuiHooks.h)
foreach(file IN LISTS files)
    file(WRITE ${root}/${file} "#pragma once\n")
endforeach()

# Within both orders: down the core, the GUI on the core, down the GUI, and a folder below an area folder.
file(WRITE ${root}/controller/jobs/JobRunner.cpp "#include \"controller/jobs/JobRunner.h\"\n#include \"controller/rc/API.h\"\n#include \"util/Clock.h\"\n")
file(WRITE ${root}/view/menu/MainMenuBar.cpp "#include \"view/menu/MainMenuBar.h\"\n#include \"view/explorer/ExplorerView.h\"\n#include \"controller/jobs/JobRunner.h\"\n")
file(WRITE ${root}/view/batch/editor/StepEditor.cpp "#include \"view/components/SharedDialogs.h\"\n#include <QWidget>\n")
file(WRITE ${root}/app/GuiHooks.cpp "#include \"app/GuiHooks.h\"\n#include \"view/menu/MainMenuBar.h\"\n#include \"util/Clock.h\"\n")

if(CASE STREQUAL "gui_upward")
    file(WRITE ${root}/view/explorer/ExplorerView.cpp "#include \"view/explorer/ExplorerView.h\"\n  #  include \"view/menu/MainMenuBar.h\"\n")
elseif(CASE STREQUAL "gui_to_app")
    file(WRITE ${root}/view/components/SharedDialogs.cpp "#include \"app/GuiHooks.h\"\n")
elseif(CASE STREQUAL "gui_unplaced")
    file(WRITE ${root}/view/newarea/NewView.cpp "#include \"view/components/SharedDialogs.h\"\n")
elseif(CASE STREQUAL "core_to_gui")
    file(WRITE ${root}/util/Clock.cpp "#include \"util/Clock.h\"\n#include \"view/components/SharedDialogs.h\"\n")
elseif(CASE STREQUAL "core_upward")
    file(WRITE ${root}/controller/rc/API.cpp "#include \"controller/jobs/JobRunner.h\"\n")
elseif(CASE STREQUAL "gui_upward_angle")
    file(WRITE ${root}/view/explorer/ExplorerView.cpp "#include <view/menu/MainMenuBar.h>\n")
elseif(CASE STREQUAL "gui_upward_dotdot")
    file(WRITE ${root}/view/explorer/ExplorerView.cpp "#include \"../menu/MainMenuBar.h\"\n")
elseif(CASE STREQUAL "gui_upward_from_src")
    file(WRITE ${root}/view/explorer/ExplorerView.cpp "#include \"${CASE_TOP}/view/menu/MainMenuBar.h\"\n")
elseif(CASE STREQUAL "core_to_gui_dotdot")
    file(WRITE ${root}/controller/rc/API.cpp "#include \"../../view/components/SharedDialogs.h\"\n")
elseif(NOT CASE STREQUAL "within")
    message(FATAL_ERROR "unknown case '${CASE}'")
endif()

vantrel_check_core_layers(${root})
vantrel_check_gui_layers(${root})
message(STATUS "layers: ${CASE} keeps both orders")
