# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers. The -posix variants
# give std::thread and std::mutex, which JUCE needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korva_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korva_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korva_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${korva_mingw_prefix}-windres)
set(CMAKE_AR ${korva_mingw_prefix}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${korva_mingw_prefix}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and the prefixes named in
# CMAKE_FIND_ROOT_PATH (the static codecs); programs run during the build are the
# machine's own.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${korva_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
