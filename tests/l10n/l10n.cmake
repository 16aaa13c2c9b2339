vantrel_add_test(NAME tst_AppLocalizations LABEL l10n SOURCES tst_AppLocalizations.cpp LIBRARIES vantrel_l10n_inventory)
vantrel_add_test(NAME tst_InterfaceLanguage LABEL l10n SOURCES tst_InterfaceLanguage.cpp)
vantrel_add_test(NAME tst_LanguageSwitchGui LABEL l10n SOURCES tst_LanguageSwitchGui.cpp GUI)

vantrel_add_test(NAME tst_CatalogueGenerator LABEL l10n SOURCES tst_CatalogueGenerator.cpp)
target_compile_definitions(tst_CatalogueGenerator PRIVATE
    VANTREL_PYTHON="${VANTREL_PYTHON}"
    VANTREL_L10N_GENERATOR="${VANTREL_L10N_GENERATOR}"
    VANTREL_L10N_DATA_DIR="${VANTREL_L10N_DATA_DIR}")

vantrel_add_test(NAME tst_CatalogueTranslations LABEL l10n SOURCES tst_CatalogueTranslations.cpp
                 LIBRARIES vantrel_l10n_inventory)
target_compile_definitions(tst_CatalogueTranslations PRIVATE
    VANTREL_PYTHON="${VANTREL_PYTHON}"
    VANTREL_L10N_GENERATOR="${VANTREL_L10N_GENERATOR}"
    VANTREL_L10N_DATA_DIR="${VANTREL_L10N_DATA_DIR}")

# The German views show no English text of their own; rclone is real for the views that list remotes.
vantrel_add_test(NAME tst_VisibleTexts LABEL l10n last-pieces SOURCES tst_VisibleTexts.cpp GUI TIMEOUT 300)
target_compile_definitions(tst_VisibleTexts PRIVATE VANTREL_L10N_DATA_DIR="${VANTREL_L10N_DATA_DIR}")

# Every count text has its singular and its plural in the languages that tell them apart.
vantrel_add_test(NAME tst_CountTexts LABEL l10n desktop SOURCES tst_CountTexts.cpp LIBRARIES vantrel_l10n_inventory)

# A failed remote-control call in the words of each language, and in English in the log.
vantrel_add_test(NAME tst_RcFailureTexts LABEL l10n rc SOURCES tst_RcFailureTexts.cpp)
