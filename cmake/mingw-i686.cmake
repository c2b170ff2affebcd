# Cross toolchain for the 32-bit Windows build, the product: the i686 mingw-w64
# compilers (cmake/mingw-common.cmake); programs run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
