# Checks the include order of both sides on a tree of sources: cmake -DROOT=<src/vantrel> -P check_layers_tree.cmake.
# The configuration runs the same check; this script lets the suite run it on the tree as it is now.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/VantrelLayers.cmake)
if(NOT ROOT)
    message(FATAL_ERROR "check_layers_tree.cmake needs -DROOT=<folder>")
endif()
vantrel_check_core_layers(${ROOT})
vantrel_check_gui_layers(${ROOT})
message(STATUS "layers: the tree keeps both orders")
