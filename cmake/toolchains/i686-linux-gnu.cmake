# Cross builds for i686 with Debian's i686-linux-gnu compilers: cmake -DCMAKE_TOOLCHAIN_FILE=<this file>
# (the programs run on an x86-64 machine as they are).
set(BINDLE_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
