# Installation layout and the Debian package (CPack). scripts/package.sh builds it from
# the release build: `cpack` in build/release writes korva_<version>_<arch>.deb.

include(GNUInstallDirs)

set(korva_artefacts "${PROJECT_BINARY_DIR}/plugin/korva_core_artefacts/$<CONFIG>")
set(korva_maintainer "KORVA developers <korva@vantrell.example>")
# The date of this version's entry in the package's changelog; kept fixed so that a
# package built twice holds the same files.
set(korva_release_date "Thu, 17 Dec 2026 12:00:00 +0000")

# The plug-ins where hosts look for them, and the Standalone as the `korva` command.
install(DIRECTORY "${korva_artefacts}/VST3/KORVA.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${korva_artefacts}/LV2/KORVA.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:korva_core_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME korva)
install(FILES packaging/korva.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/icons/korva.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# The command-line tools, each with a manual page made from its --help.
set(korva_packaged_tools korva-render korva-model korva-snapshot)
install(TARGETS ${korva_packaged_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(KORVA_HELP2MAN help2man)
if(KORVA_HELP2MAN)
    set(korva_man_pages "")
    foreach(tool IN LISTS korva_packaged_tools)
        set(page "${PROJECT_BINARY_DIR}/man/${tool}.1.gz")
        # help2man runs the tool for its --help; a cross-built tool runs through the emulator,
        # from a script of the tool's own name (the page is named after it).
        set(program "$<TARGET_FILE:${tool}>")
        if(CMAKE_CROSSCOMPILING_EMULATOR)
            set(program "${PROJECT_BINARY_DIR}/man/emulated/${tool}")
            list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " korva_emulator)
            file(GENERATE OUTPUT "${program}"
                CONTENT "#!/bin/sh\nexec ${korva_emulator} \"$<TARGET_FILE:${tool}>\" \"$@\"\n"
                FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endif()
        add_custom_command(OUTPUT "${page}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
            COMMAND "${KORVA_HELP2MAN}" --no-info --no-discard-stderr --section=1
                    "--name=part of KORVA, a compressor with neural drive" --source=KORVA
                    --output "${PROJECT_BINARY_DIR}/man/${tool}.1" "${program}"
            COMMAND gzip -9nf "${PROJECT_BINARY_DIR}/man/${tool}.1"
            DEPENDS ${tool}
            VERBATIM)
        list(APPEND korva_man_pages "${page}")
    endforeach()
    set(page "${PROJECT_BINARY_DIR}/man/korva.1.gz")
    add_custom_command(OUTPUT "${page}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
        COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/packaging/korva.1" > "${page}"
        DEPENDS packaging/korva.1)
    list(APPEND korva_man_pages "${page}")
    add_custom_target(korva_man_pages ALL DEPENDS ${korva_man_pages})
    install(FILES ${korva_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: the package gets no manual pages (scripts/setup.sh installs it)")
endif()

# Documentation: the README, the change log, the copyright file and Debian's changelog.
set(korva_debian_changelog "${PROJECT_BINARY_DIR}/packaging/changelog")
file(WRITE "${korva_debian_changelog}"
    "korva (${PROJECT_VERSION}) stable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}; see CHANGELOG.md beside this file.\n\n"
    " -- ${korva_maintainer}  ${korva_release_date}\n")
add_custom_command(OUTPUT "${korva_debian_changelog}.gz"
    COMMAND gzip -9nkf "${korva_debian_changelog}"
    DEPENDS "${korva_debian_changelog}")
add_custom_target(korva_debian_changelog ALL DEPENDS "${korva_debian_changelog}.gz")
set(korva_docdir ${CMAKE_INSTALL_DATADIR}/doc/korva)
install(FILES README.md CHANGELOG.md packaging/copyright "${korva_debian_changelog}.gz"
        DESTINATION ${korva_docdir})
install(FILES docs/editor.png docs/drive-curves.png docs/neural-engine.md DESTINATION ${korva_docdir}/docs)
# The user's guide, with its pictures where its links expect them.
install(FILES docs/guide.md DESTINATION ${korva_docdir}/docs)
install(DIRECTORY docs/guide/ DESTINATION ${korva_docdir}/docs/guide FILES_MATCHING PATTERN "*.png")

# CPack strips only the targets it installs, and leaves the compiler's notes in them: every
# binary is stripped here as Debian's own packages are. Plug-in modules are loaded, not run,
# so they lose the executable bit like any shared library.
install(CODE "set(korva_vst3_architecture \"${JUCE_TARGET_ARCHITECTURE}-linux\")
              set(korva_strip \"${CMAKE_STRIP}\")")
install(CODE [[
    set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(modules lib/vst3/KORVA.vst3/Contents/${korva_vst3_architecture}/KORVA.so lib/lv2/KORVA.lv2/libKORVA.so)
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(binary IN ITEMS bin/korva bin/korva-render bin/korva-model bin/korva-snapshot ${modules})
            execute_process(COMMAND "${korva_strip}" --strip-unneeded --remove-section=.comment --remove-section=.note
                                    "${installed}/${binary}" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
    foreach(module IN LISTS modules)
        file(CHMOD "${installed}/${module}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva)
set(CPACK_PACKAGE_VENDOR Vantrell)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${korva_maintainer}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vantrell.example/korva")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The korva Python module is built for one python3 (its extension's name says which).
if(KORVA_PYTHON_DEPENDS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KORVA_PYTHON_DEPENDS}")
endif()
if(CMAKE_CROSSCOMPILING)
    # Debian's name of the target's architecture (arm64 for aarch64), not the build machine's.
    execute_process(COMMAND dpkg-architecture -t "${CMAKE_LIBRARY_ARCHITECTURE}" -q DEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack indents the lines after the synopsis and turns an empty line into a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "compressor with drive shaped by small neural networks
KORVA is an audio effect: a feed-forward compressor whose threshold follows
the drive, followed by one of six small neural networks fitted to analogue
drive stages, a 20 Hz high-pass, a compensating output gain and a dry/wet mix.

This package holds the VST3 and LV2 plug-ins, the standalone program and the
command-line tools (korva-render renders audio files offline through the
effect, korva-model inspects and runs neural model files, korva-snapshot
draws the editor into a picture), and the korva module for Debian's python3
(the effect on numpy arrays, file renders, Dask folder renders).")
include(CPack)
