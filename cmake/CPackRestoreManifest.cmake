# Run by cpack after its staging install (see cmake/CPackKeepManifest.cmake): the build folder's
# install_manifest.txt is again the list of the real install, or absent when there was none, never the list of
# the package's files, which belong to dpkg once the package is installed.
set(_vantrel_manifest "${CPACK_VANTREL_BUILD_DIR}/install_manifest.txt")
set(_vantrel_kept "${CPACK_VANTREL_BUILD_DIR}/install_manifest.txt.before-package")
if(EXISTS "${_vantrel_kept}")
    file(RENAME "${_vantrel_kept}" "${_vantrel_manifest}")
else()
    file(REMOVE "${_vantrel_manifest}")
endif()
