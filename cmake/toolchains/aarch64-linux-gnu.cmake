# Cross builds for aarch64 with Debian's aarch64-linux-gnu compilers: cmake -DCMAKE_TOOLCHAIN_FILE=<this file>
# (the programs run under qemu-aarch64 where it is installed; scripts/cross-test).
set(BINDLE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BINDLE_CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
