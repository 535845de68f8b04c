# Cross builds for s390x with Debian's s390x-linux-gnu compilers: cmake -DCMAKE_TOOLCHAIN_FILE=<this file>
# (the programs run under qemu-s390x where it is installed; scripts/cross-test).
set(BINDLE_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BINDLE_CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
