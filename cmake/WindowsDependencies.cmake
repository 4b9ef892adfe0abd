# Libraries of the Windows cross build. Debian's CMake packages of Eigen and nlohmann-json
# put /usr/include on the include path, where the machine's own C library headers would
# shadow MinGW's, so the two header-only libraries get targets of our own here. libpng and
# libjpeg are static MinGW builds (scripts/windows-codecs.sh), zlib is Debian's MinGW one.
set(KORVA_WINDOWS_CODECS "" CACHE PATH "Prefix of the static MinGW libpng and libjpeg (scripts/windows-codecs.sh)")
if(NOT EXISTS "${KORVA_WINDOWS_CODECS}/include/jpeglib.h")
    message(FATAL_ERROR "KORVA_WINDOWS_CODECS must name the prefix that scripts/windows-codecs.sh prints")
endif()

find_path(korva_eigen_include signature_of_eigen3_matrix_library
    PATHS /usr/include PATH_SUFFIXES eigen3 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(Eigen3::Eigen INTERFACE IMPORTED)
target_include_directories(Eigen3::Eigen SYSTEM INTERFACE "${korva_eigen_include}")

# Only the nlohmann folder, through a link, not the whole of /usr/include.
find_path(korva_nlohmann_root nlohmann/json.hpp
    PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(korva_nlohmann_include "${PROJECT_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${korva_nlohmann_include}")
file(CREATE_LINK "${korva_nlohmann_root}/nlohmann" "${korva_nlohmann_include}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${korva_nlohmann_include}")

# Same name as the pkg-config target of the Linux build, so every JUCE target links it alike.
find_library(korva_zlib NAMES libz.a REQUIRED)
add_library(PkgConfig::KORVA_CODECS INTERFACE IMPORTED)
target_include_directories(PkgConfig::KORVA_CODECS INTERFACE "${KORVA_WINDOWS_CODECS}/include")
target_link_libraries(PkgConfig::KORVA_CODECS INTERFACE
    "${KORVA_WINDOWS_CODECS}/lib/libpng16.a"
    "${KORVA_WINDOWS_CODECS}/lib/libjpeg.a"
    "${korva_zlib}")
