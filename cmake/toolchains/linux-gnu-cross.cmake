# What every toolchain file for a Debian cross compiler shares. The file
# that includes this one sets BINDLE_CROSS_TRIPLE (i686-linux-gnu,
# s390x-linux-gnu, ...), CMAKE_SYSTEM_PROCESSOR and, for a processor this
# machine cannot run, BINDLE_CROSS_QEMU (the qemu-user program's suffix).
#
# The compilers are Debian's g++-<triple> and gcc-<triple>; libraries and
# packages are looked for under /usr/<triple> alone, programs on this
# machine. Where qemu-user is installed, programs built for the target run
# through it (CMAKE_CROSSCOMPILING_EMULATOR: ctest, and the commands of the
# build), with the target's C library from /usr/<triple>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${BINDLE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BINDLE_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BINDLE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(BINDLE_CROSS_QEMU)
  find_program(BINDLE_CROSS_EMULATOR qemu-${BINDLE_CROSS_QEMU} NO_CMAKE_FIND_ROOT_PATH)
  if(BINDLE_CROSS_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${BINDLE_CROSS_EMULATOR} -L /usr/${BINDLE_CROSS_TRIPLE})
  endif()
endif()
