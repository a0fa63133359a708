# The installer stub's own build (installer/CMakeLists.txt makes it inside the cross build):
# mingw-w64's -win32 thread variant. The stub starts no thread, but the -posix variant's
# run-time libraries (the unwinder and libstdc++ take their locks from winpthread) would
# link winpthread into every installer an author ships. That variant's libstdc++ lacks
# std::mutex, which the packer and GoogleTest need, so only the stub is built with it.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
