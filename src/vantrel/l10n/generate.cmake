# The message catalogue: tools/l10n/gen_l10n.py turns the per-language data files into AppLocalizations and
# its nine language classes. A fault in the data (missing key, malformed plural, placeholder mismatch) stops
# the build with a message naming the key.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VANTREL_L10N_GENERATOR ${PROJECT_SOURCE_DIR}/tools/l10n/gen_l10n.py CACHE INTERNAL "")
set(VANTREL_L10N_DATA_DIR ${CMAKE_CURRENT_LIST_DIR}/data CACHE INTERNAL "")
set(VANTREL_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(l10n_out ${CMAKE_CURRENT_BINARY_DIR}/l10n_generated)
set(l10n_inventory_out ${CMAKE_CURRENT_BINARY_DIR}/l10n_inventory)
file(GLOB l10n_data CONFIGURE_DEPENDS ${VANTREL_L10N_DATA_DIR}/*.txt)

set(l10n_outputs ${l10n_out}/l10n/AppLocalizations.h ${l10n_out}/l10n/AppLocalizationsCreate.cpp)
foreach(suffix En De Es Fr Id Ja Ko Zh ZhTw)
    list(APPEND l10n_outputs ${l10n_out}/l10n/AppLocalizations${suffix}.h ${l10n_out}/l10n/AppLocalizations${suffix}.cpp)
endforeach()
set(l10n_inventory_outputs
    ${l10n_inventory_out}/l10n/AppLocalizationsInventory.h ${l10n_inventory_out}/l10n/AppLocalizationsInventory.cpp)

add_custom_command(
    OUTPUT ${l10n_outputs} ${l10n_inventory_outputs}
    COMMAND Python3::Interpreter ${VANTREL_L10N_GENERATOR}
            --data ${VANTREL_L10N_DATA_DIR} --out ${l10n_out} --inventory ${l10n_inventory_out}
    DEPENDS ${VANTREL_L10N_GENERATOR} ${l10n_data}
    COMMENT "Generating the message catalogue"
    VERBATIM)
target_sources(vantrel_core PRIVATE ${l10n_outputs})
target_include_directories(vantrel_core PUBLIC ${l10n_out})

# Every key with a call that feeds it recognisable arguments; only the catalogue tests link it.
add_library(vantrel_l10n_inventory STATIC ${l10n_inventory_outputs})
target_include_directories(vantrel_l10n_inventory PUBLIC ${l10n_inventory_out})
target_link_libraries(vantrel_l10n_inventory PUBLIC vantrel_core)
vantrel_use_pch(vantrel_l10n_inventory core)
