# Cross build for 32-bit Windows with mingw-w64. The -posix thread variant is
# used for every target: GoogleTest and the packer need std::mutex, and two
# libstdc++ builds must never meet in one executable. The installer stub, which
# starts no thread, is linked in a build of its own (mingw-i686-stub.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Prefer the static zlib: a zlib1.dll import would run under Wine (which ships
# one) and fail on real Windows.
set(ZLIB_USE_STATIC_LIBS ON)
