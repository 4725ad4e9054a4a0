# The program's resources for Windows: icon group 101 at the sizes Windows asks for, the version
# block from the one place the version is written, and the manifest. Sets TARNEL_RESOURCE_FILE.
set(tarnel_root ${CMAKE_CURRENT_LIST_DIR}/../..)
find_program(FFMPEG ffmpeg REQUIRED)
set(icon ${CMAKE_BINARY_DIR}/generated/tarnel.ico)
add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${FFMPEG} -v error -y -i ${tarnel_root}/assets/icon/app-icon.png -filter_complex
        "split=4[a][b][c][d];[a]scale=256:256[s256];[b]scale=48:48[s48];[c]scale=32:32[s32];[d]scale=16:16[s16]"
        -map [s256] -map [s48] -map [s32] -map [s16] -c png ${icon}
    DEPENDS ${tarnel_root}/assets/icon/app-icon.png
    VERBATIM)
include(${tarnel_root}/cmake/app_version.cmake)
string(REPLACE "." ", " TARNEL_VERSION_COMMAS "${CORVANE_APP_VERSION}, ${CORVANE_APP_BUILD}")
set(TARNEL_RESOURCE_FILE ${CMAKE_BINARY_DIR}/generated/tarnel.rc)
configure_file(${tarnel_root}/src/host/tarnel.rc.in ${TARNEL_RESOURCE_FILE} @ONLY)
set_source_files_properties(${TARNEL_RESOURCE_FILE} PROPERTIES
    OBJECT_DEPENDS "${icon};${tarnel_root}/src/host/tarnel.manifest")
