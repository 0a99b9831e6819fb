# Windows resources of every program: the manifest, the project's icon (drawn
# in cmake/icona.svg, converted at build time) and a version resource from the
# project's one version number.
enable_language(RC)
set(sb_resources ${CMAKE_BINARY_DIR}/resources)
find_program(SB_RSVG_CONVERT rsvg-convert)
find_program(SB_ICOTOOL icotool)
if(SB_RSVG_CONVERT AND SB_ICOTOOL)
    set(sb_icon_sizes 16 24 32 48 64 256)
    set(sb_icon_pngs "")
    set(sb_icon_commands "")
    foreach(size IN LISTS sb_icon_sizes)
        list(APPEND sb_icon_pngs ${sb_resources}/icona-${size}.png)
        list(APPEND sb_icon_commands COMMAND ${SB_RSVG_CONVERT} -w ${size} -h ${size}
             -o ${sb_resources}/icona-${size}.png ${PROJECT_SOURCE_DIR}/cmake/icona.svg)
    endforeach()
    # The largest size stays PNG inside the icon, as Windows expects.
    list(POP_BACK sb_icon_pngs sb_icon_largest)
    add_custom_command(OUTPUT ${sb_resources}/icona.ico
                       ${sb_icon_commands}
                       COMMAND ${SB_ICOTOOL} -c -o ${sb_resources}/icona.ico ${sb_icon_pngs} -r ${sb_icon_largest}
                       DEPENDS ${PROJECT_SOURCE_DIR}/cmake/icona.svg
                       COMMENT "Icona dei programmi da cmake/icona.svg"
                       VERBATIM)
    add_custom_target(sb_icon DEPENDS ${sb_resources}/icona.ico)
    set(SB_RC_ICON "1 ICON \"${sb_resources}/icona.ico\"")
else()
    message(WARNING "rsvg-convert o icotool mancano (apt-get install librsvg2-bin icoutils): "
                    "i programmi per Windows non avranno l'icona")
    set(SB_RC_ICON "")
endif()

function(sb_windows_resources target description)
    set(SB_RC_NAME ${target})
    set(SB_RC_DESCRIPTION "${description}")
    set(SB_RC_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/windows.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.rc.in ${sb_resources}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${sb_resources}/${target}.rc)
    if(TARGET sb_icon)
        add_dependencies(${target} sb_icon)
        set_source_files_properties(${sb_resources}/${target}.rc TARGET_DIRECTORY ${target}
                                    PROPERTIES OBJECT_DEPENDS ${sb_resources}/icona.ico)
    endif()
endfunction()
