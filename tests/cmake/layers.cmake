# The configure-time check of the folders' include order, run on small trees: one within both orders, the
# others each with one include against an order, which must stop the check with the matching message.
set(layer_check_script ${CMAKE_CURRENT_LIST_DIR}/../data/layers/check_layers.cmake)
set(layer_check_cases
    "within|layers: within keeps both orders"
    "gui_upward|view/explorer/ExplorerView.cpp \\(view/explorer\\) includes view/menu/MainMenuBar.h \\(view/menu\\), which comes later"
    "gui_to_app|view/components/SharedDialogs.cpp \\(view/components\\) includes app/GuiHooks.h \\(app\\), which comes later"
    "gui_unplaced|folder 'view/newarea' has no place in VANTREL_GUI_LAYERS"
    "core_to_gui|util/Clock.cpp \\(util\\) includes view/components/SharedDialogs.h, which is neither Core nor below it"
    "core_upward|controller/rc/API.cpp \\(controller/rc\\) includes controller/jobs/JobRunner.h \\(controller/jobs\\), which comes later"
    "gui_upward_angle|view/explorer/ExplorerView.cpp \\(view/explorer\\) includes view/menu/MainMenuBar.h \\(view/menu\\), which comes later"
    "gui_upward_dotdot|view/explorer/ExplorerView.cpp \\(view/explorer\\) includes view/menu/MainMenuBar.h \\(view/menu\\), which comes later"
    "gui_upward_from_src|view/explorer/ExplorerView.cpp \\(view/explorer\\) includes view/menu/MainMenuBar.h \\(view/menu\\), which comes later"
    "core_to_gui_dotdot|controller/rc/API.cpp \\(controller/rc\\) includes view/components/SharedDialogs.h, which is neither Core nor below it")
foreach(layer_case IN LISTS layer_check_cases)
    string(REPLACE "|" ";" layer_case "${layer_case}")
    list(GET layer_case 0 case_name)
    list(GET layer_case 1 case_expected)
    add_test(NAME layers_${case_name}
        COMMAND ${CMAKE_COMMAND} -DCASE=${case_name} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/layer_trees
            -P ${layer_check_script})
    # The expected message alone decides (a failing check also ends the run with an error).
    set_tests_properties(layers_${case_name} PROPERTIES
        LABELS "build;floor-plan" TIMEOUT 60 PASS_REGULAR_EXPRESSION "${case_expected}")
endforeach()

# The same check on the real tree at every test run: an include against the order added to a file that already
# existed fails the suite, not only the next fresh configure.
add_test(NAME layers_tree
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/src/vantrel -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/check_layers_tree.cmake)
set_tests_properties(layers_tree PROPERTIES LABELS "build;floor-plan" TIMEOUT 120
    PASS_REGULAR_EXPRESSION "layers: the tree keeps both orders")
