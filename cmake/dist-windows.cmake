# `make dist-windows`: the zip for people who download the Windows programs.
set(sb_dist_zip ${CMAKE_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64.zip)
if(TARGET sb_httplib)
    add_custom_target(dist_windows
                      COMMAND ${PROJECT_SOURCE_DIR}/cmake/dist-windows.sh ${PROJECT_VERSION}
                              $<TARGET_FILE:scenario_builder> $<TARGET_FILE:scenario_tool>
                              ${SB_HTTPLIB_WINDOWS_DIR} ${sb_dist_zip}
                      COMMENT "Archivio ${sb_dist_zip}"
                      VERBATIM)
    add_dependencies(dist_windows scenario_builder scenario_tool)
else()
    # A release without the preview would be a lesser program under the same name.
    add_custom_target(dist_windows
                      COMMAND ${CMAKE_COMMAND} -E echo "dist-windows: scenario_tool.exe è senza serve: prima cmake/fetch-httplib.sh"
                      COMMAND ${CMAKE_COMMAND} -E false
                      VERBATIM)
endif()
