# Read by cpack as its project configuration, once per generator, before it installs into its staging folder.
# That install runs the build's own install script, which writes the build folder's install_manifest.txt anew
# with the package's paths; the README uninstalls a `cmake --install` by that list, so the list of the real
# install is set aside here and put back once the staging install is done (cmake/CPackRestoreManifest.cmake).
set(_vantrel_manifest "${CPACK_VANTREL_BUILD_DIR}/install_manifest.txt")
set(_vantrel_kept "${CPACK_VANTREL_BUILD_DIR}/install_manifest.txt.before-package")
if(EXISTS "${_vantrel_manifest}")
    file(COPY_FILE "${_vantrel_manifest}" "${_vantrel_kept}")
else()
    file(REMOVE "${_vantrel_kept}")
endif()
