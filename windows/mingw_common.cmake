# What both mingw-w64 toolchain files share; ORVELLE_MINGW_TRIPLE and ORVELLE_RC_TARGET are set by
# the file that includes this one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ORVELLE_MINGW_TRIPLE})

set(CMAKE_C_COMPILER ${ORVELLE_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORVELLE_MINGW_TRIPLE}-g++)

# binutils' windres writes custom control class names of a dialog in capitals ("CUSTEDIT"), and
# the host finds its controls by the names as registered ("CustEdit"); LLVM's windres front end
# keeps them as written.
find_program(ORVELLE_LLVM_WINDRES NAMES llvm-windres llvm-windres-18 llvm-windres-17
             llvm-windres-16 llvm-windres-15 llvm-windres-14
             PATHS /usr/lib/llvm-18/bin /usr/lib/llvm-17/bin /usr/lib/llvm-16/bin
                   /usr/lib/llvm-15/bin /usr/lib/llvm-14/bin
             NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_RC_COMPILER ${ORVELLE_LLVM_WINDRES})
set(CMAKE_RC_FLAGS_INIT "--target=${ORVELLE_RC_TARGET}")
# The resource script's includes (resource.h) become dependencies through the preprocessor.
set(CMAKE_DEPFILE_FLAGS_RC
    "--preprocessor-arg=-MD --preprocessor-arg=-MT --preprocessor-arg=<DEP_TARGET> --preprocessor-arg=-MF --preprocessor-arg=<DEP_FILE>")

set(CMAKE_FIND_ROOT_PATH /usr/${ORVELLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The library and the programs carry their own C and C++ runtime, so that they need no mingw
# runtime DLLs (libgcc, libstdc++, winpthread) beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
