# Debian's JUCE is read-only for us. Where its client code must change, the one file is
# copied into the build tree and patched there at configure time; the target that needs
# it finds the copy before Debian's. Every other JUCE file, and every other target, keeps
# compiling from Debian's paths (and stays in the compiler cache).

find_program(KORVA_PATCH_PROGRAM patch)

# Copies `relative_file` (a path under JUCE's module folder) into the build tree, applies
# `patch_file` (paths a/<relative_file>, b/<relative_file>) and puts the patched copy first
# on `target`'s include path. Fails the configure when the patch no longer applies.
function(korva_patch_juce_file target relative_file patch_file)
    get_target_property(modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(original "${modules}/${relative_file}")
    set(patched_root "${PROJECT_BINARY_DIR}/juce-patched")
    set(work "${PROJECT_BINARY_DIR}/juce-patched-work")

    if(NOT KORVA_PATCH_PROGRAM)
        message(FATAL_ERROR "The GNU 'patch' program is needed to patch JUCE's ${relative_file} "
                            "(Debian: apt install patch; build-essential brings it)")
    endif()
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "JUCE's ${relative_file} is missing from ${modules}: "
                            "${patch_file} was made for Debian's JUCE 7.0.5")
    endif()

    # A fresh copy every configure, so the patch is always applied to Debian's file as it is.
    # JUCE's files end their lines with CR LF, which GNU patch will not match against a patch
    # kept as plain text: the copy ends them with LF (the compiler reads both alike).
    get_filename_component(relative_dir "${relative_file}" DIRECTORY)
    file(REMOVE_RECURSE "${work}")
    file(READ "${original}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    file(WRITE "${work}/${relative_file}" "${content}")

    execute_process(
        COMMAND "${KORVA_PATCH_PROGRAM}" --batch --forward --strip=1 --fuzz=0 --no-backup-if-mismatch
                --reject-file=- --directory "${work}" --input "${patch_file}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)

    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${patch_file} no longer applies to JUCE's ${original} "
                            "(another JUCE version?). Remake the patch against this JUCE, or drop it "
                            "if this JUCE no longer needs it.\npatch said:\n${patch_output}")
    endif()

    # Only a changed copy is written, so a configure does not make the target compile anew.
    file(MAKE_DIRECTORY "${patched_root}/${relative_dir}")
    file(COPY_FILE "${work}/${relative_file}" "${patched_root}/${relative_file}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${work}")

    target_include_directories(${target} BEFORE PRIVATE "${patched_root}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${original}")
endfunction()
