# Cross toolchain for the 64-bit Windows build: the x86_64 mingw-w64 compilers
# (cmake/mingw-common.cmake). The DLL for 32-bit Windows (cmake/mingw-i686.cmake) is
# the product; this build of the same sources runs the Windows tests under 64-bit
# Wine on machines whose kernel cannot run 32-bit programs
# (scripts/windows-deps.sh x86_64 builds its static libraries).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Debian's wine64 package keeps its loader off the PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
