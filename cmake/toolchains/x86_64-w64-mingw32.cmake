# 64-bit Windows with Debian's mingw-w64 cross compilers (the -posix ones,
# whose C++ runtime has std::thread, which GoogleTest needs):
#   apt-get install g++-mingw-w64-x86-64-posix wine
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# The programs are run under wine, by CTest too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${mingw_triplet}-objcopy CACHE FILEPATH "")
set(CMAKE_LINKER ${mingw_triplet}-ld CACHE FILEPATH "")
set(CMAKE_NM ${mingw_triplet}-nm CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes go into each program, so that wine (or a Windows
# machine) needs none of the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

find_program(BINDLE_WINE NAMES wine64 wine)
if(BINDLE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BINDLE_WINE})
endif()
