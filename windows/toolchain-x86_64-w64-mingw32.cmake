# Cross build of the Windows library for 64-bit Windows:
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-x86_64-w64-mingw32.cmake \
#         -DORVELLE_TESTS=OFF -DORVELLE_BENCH=OFF
#   cmake --build build-win64 --target orvelle_module      # build-win64/Orvelle.dlu
set(ORVELLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(ORVELLE_RC_TARGET pe-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw_common.cmake)
