# Cross build for 64-bit ARM Linux (Raspberry Pi 4/5, ARM laptops) with Debian's
# crossbuild-essential-arm64 and the :arm64 multiarch libraries. Programs of the build
# that run during the build (the LV2 manifest helper, the test discovery) and the tests
# themselves run under qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(korva_cross_prefix aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${korva_cross_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${korva_cross_prefix}-g++)
set(CMAKE_AR ${korva_cross_prefix}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${korva_cross_prefix}-gcc-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${korva_cross_prefix}-strip CACHE FILEPATH "")
set(PKG_CONFIG_EXECUTABLE ${korva_cross_prefix}-pkg-config CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${korva_cross_prefix})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# Multiarch: the :arm64 libraries live beside the machine's own, under /usr with their own
# triplet folder; programs run during the build are the machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${korva_cross_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
