# Run with `cmake -P`: writes a C++ source that holds every file under ROOT (their paths
# relative to ROOT, with '/' separators, and their bytes) in the array FactoryPresetFiles
# declared by presets/FactoryPresetFiles.h. Files are listed in path order, so the output
# depends only on the files.
#   -DROOT=<folder> -DOUTPUT=<file.cpp>
file(GLOB_RECURSE korva_embedded_files RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT korva_embedded_files)

set(korva_source "// Generated from resources/presets; do not edit.\n#include <presets/FactoryPresetFiles.h>\n\nnamespace\n{\n")
set(korva_table "")
set(korva_index 0)

foreach(relative IN LISTS korva_embedded_files)
    file(READ "${ROOT}/${relative}" korva_hex HEX)
    string(LENGTH "${korva_hex}" korva_hex_length)
    math(EXPR korva_size "${korva_hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," korva_bytes "${korva_hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " korva_bytes "${korva_bytes}")
    string(APPEND korva_source "const unsigned char file${korva_index}[] = {\n    ${korva_bytes}\n};\n")
    # Paths are ours (see the factory preset tool), but quote them as C strings anyway.
    string(REPLACE "\\" "\\\\" korva_escaped "${relative}")
    string(REPLACE "\"" "\\\"" korva_escaped "${korva_escaped}")
    string(APPEND korva_table "    { \"${korva_escaped}\", file${korva_index}, ${korva_size} },\n")
    math(EXPR korva_index "${korva_index} + 1")
endforeach()

if(korva_index EQUAL 0)
    set(korva_table "    { \"\", nullptr, 0 }, // an array cannot be empty; the count says there is nothing\n")
endif()
string(APPEND korva_source "} // namespace\n\nconst EmbeddedFile factoryPresetFiles[] = {\n${korva_table}};\n\n"
                           "const size_t numFactoryPresetFiles = ${korva_index};\n")

# Only a changed source is rewritten, so an unchanged library is not recompiled.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" korva_previous)
endif()
if(NOT korva_previous STREQUAL korva_source)
    file(WRITE "${OUTPUT}" "${korva_source}")
endif()
