# Cross-compiling for 64-bit ARM Linux with Debian's cross toolchain and the
# :arm64 development packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Test programs run through the emulator, on the loader and C library of the
# libc6:arm64 package that the :arm64 packages bring. Not on the cross
# toolchain's copy in /usr/aarch64-linux-gnu: it can be an older release, and
# one's loader with the other's C library hangs at the first thread.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)
