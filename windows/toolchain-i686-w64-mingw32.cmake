# Cross build of the Windows library for 32-bit Windows (the host's release 3 is 32-bit):
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-i686-w64-mingw32.cmake \
#         -DORVELLE_TESTS=OFF -DORVELLE_BENCH=OFF
#   cmake --build build-win32 --target orvelle_module      # build-win32/Orvelle.dlu
set(ORVELLE_MINGW_TRIPLE i686-w64-mingw32)
set(ORVELLE_RC_TARGET pe-i386)
include(${CMAKE_CURRENT_LIST_DIR}/mingw_common.cmake)
