# What programs use of BINDLE, by the same names in this tree, in a project
# that takes it in with add_subdirectory or FetchContent, and after
# find_package(Bindle):
#   Bindle::reader   the reader library; its headers are <bindle/library_reader.h>
#                    and, for C++, <bindle/reader.hpp>
#   Bindle::bindle   the tool
#   bindle_attach()  makes a built program carry data files (BindleAttach.cmake)
add_library(Bindle::reader ALIAS bindle_reader)
add_executable(Bindle::bindle ALIAS bindle)

# The headers are included as <bindle/library_reader.h>,
# <bindle/library_index.h> and <bindle/reader.hpp>, as from an installed
# prefix. In the build tree a
# header of each name includes the one in the source tree, whose own
# includes are then found beside it.
foreach(header library_reader.h library_index.h reader.hpp)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/include/bindle/${header}
    CONTENT "/* The reader's header of the source tree, as <bindle/${header}>. */\n#include \"${PROJECT_SOURCE_DIR}/format/${header}\"\n")
endforeach()
target_include_directories(bindle_reader PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)

include(${CMAKE_CURRENT_LIST_DIR}/BindleAttach.cmake)
