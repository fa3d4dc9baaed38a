# Cross build for the appliance: 32-bit big-endian PowerPC Linux.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/powerpc-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# An absolute path, so that a test can spawn the emulator without a PATH search.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-ppc;-L;/usr/powerpc-linux-gnu)
set(TARN_WITH_TCL OFF CACHE BOOL "" FORCE)
