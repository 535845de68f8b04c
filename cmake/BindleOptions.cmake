# What a build of BINDLE makes besides the reader and the tool.
#
# When BINDLE is the top-level project everything is on, as a developer of
# it wants. When another project takes it in (add_subdirectory or
# FetchContent) only the reader and the tool are built: that project's
# build, tests, installation and packages stay its own. Each part can still
# be switched on or off by its option, also from the parent project with a
# plain set() before taking BINDLE in.
option(BINDLE_TESTS "Build the tests" ${PROJECT_IS_TOP_LEVEL})
option(BINDLE_EXAMPLE "Build the example viewer" ${PROJECT_IS_TOP_LEVEL})
# The benchmarks time POSIX reads (mmap, posix_memalign): not on Windows.
if(PROJECT_IS_TOP_LEVEL AND NOT WIN32)
  set(bindle_benchmarks_default ON)
else()
  set(bindle_benchmarks_default OFF)
endif()
option(BINDLE_BENCHMARKS "Build the benchmarks" ${bindle_benchmarks_default})
# The fuzz targets need clang with libFuzzer, so they are never on by
# default; fuzz/run.sh makes a build of its own with them.
option(BINDLE_FUZZ "Build the fuzz targets (needs clang with libFuzzer)" OFF)
option(BINDLE_INSTALL "Install the tool, the reader and their files" ${PROJECT_IS_TOP_LEVEL})
option(BINDLE_PACKAGE "Make the Debian packages with cpack" ${PROJECT_IS_TOP_LEVEL})
# Off unless asked for (CI asks): a newer compiler's new warning, or a
# packager's flags, must not stop a build of a release or one that only
# uses BINDLE.
option(BINDLE_WARNINGS_AS_ERRORS "Stop the build on a compiler warning" OFF)

if(BINDLE_PACKAGE AND NOT BINDLE_INSTALL)
  message(FATAL_ERROR "BINDLE_PACKAGE needs BINDLE_INSTALL: the packages hold what is installed")
endif()
if(BINDLE_TESTS AND NOT BINDLE_EXAMPLE)
  message(STATUS "BINDLE_EXAMPLE is off: the example viewer's tests are not built")
endif()

# The build type is the project's choice only when it is the project: a
# parent's cache is the parent's.
if(PROJECT_IS_TOP_LEVEL AND NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()
