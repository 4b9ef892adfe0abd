# Settings shared by every JUCE target of the project.

# Compile definitions every JUCE target needs with Debian's JUCE: no web browser, no curl,
# and the codecs come from the system libraries.
function(korva_juce_defaults target)
    target_compile_definitions(${target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1)
    target_link_libraries(${target} PUBLIC PkgConfig::KORVA_CODECS)
    # Debian has no MinGW builds of FLAC and Ogg Vorbis; the plug-in reads no audio files.
    # A binary that reaches none of JUCE's audio formats (the plug-ins, linked with
    # --gc-sections) sets KORVA_WITHOUT_AUDIO_CODECS and does not load the codec libraries.
    if(WIN32)
        target_compile_definitions(${target} PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    else()
        target_link_libraries(${target} PUBLIC
            "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:KORVA_WITHOUT_AUDIO_CODECS>>>:PkgConfig::KORVA_AUDIO_CODECS>")
    endif()
endfunction()

# Gathers the compile-time usage requirements (include directories, definitions, options)
# of JUCE modules into an interface target, without their sources. Code that links the
# already compiled korva_core uses it to see the same JUCE headers and configuration,
# so that no JUCE module is compiled a second time.
function(korva_collect_juce_usage usage_target)
    set(pending ${ARGN})
    set(seen "")
    set(includes "")
    set(definitions "")
    set(options "")

    while(pending)
        list(POP_FRONT pending dependency)
        if(NOT TARGET "${dependency}" OR "${dependency}" IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${dependency}")

        get_target_property(aliased "${dependency}" ALIASED_TARGET)
        if(aliased)
            list(APPEND pending "${aliased}")
            continue()
        endif()

        foreach(property IN ITEMS INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_LIBRARIES)
            get_target_property(value "${dependency}" ${property})
            if(NOT value)
                continue()
            endif()
            if(property STREQUAL "INTERFACE_INCLUDE_DIRECTORIES")
                list(APPEND includes ${value})
            elseif(property STREQUAL "INTERFACE_COMPILE_DEFINITIONS")
                list(APPEND definitions ${value})
            elseif(property STREQUAL "INTERFACE_COMPILE_OPTIONS")
                list(APPEND options ${value})
            else()
                list(APPEND pending ${value})
            endif()
        endforeach()
    endwhile()

    add_library(${usage_target} INTERFACE)
    list(REMOVE_DUPLICATES includes)
    list(REMOVE_DUPLICATES definitions)
    target_include_directories(${usage_target} SYSTEM INTERFACE ${includes})
    target_compile_definitions(${usage_target} INTERFACE ${definitions})
    target_compile_options(${usage_target} INTERFACE ${options})
endfunction()
