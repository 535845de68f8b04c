# Installing, in two parts that are also the two Debian packages:
#   tool         the bindle tool, its manual page, its bash completion and
#                the README (package bindle)
#   development  the reader library and its headers (<bindle/...>), the
#                CMake package (find_package(Bindle): Bindle::reader,
#                Bindle::bindle, bindle_attach), the pkg-config file and the
#                reader's guide (package libbindle-dev)
# Each part's documentation directory also holds the licence as a Debian
# copyright file and the changelog, compressed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BINDLE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Bindle)
set(BINDLE_TOOL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/bindle)
set(BINDLE_DEVELOPMENT_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libbindle-dev)

install(TARGETS bindle EXPORT BindleTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(TARGETS bindle_reader EXPORT BindleTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# `cmake --install --strip` (and cpack) strip the tool but keep its
# compiler notes, and leave the reader's archive as it is. Both lose what
# Debian's own packages drop too: the notes, and the archive's debugging
# sections. The archive's symbol table, which linking needs, stays.
function(bindle_strip_more component directory file)
  if(IS_ABSOLUTE "${directory}")
    set(path "${directory}/${file}")
  else()
    set(path "\${CMAKE_INSTALL_PREFIX}/${directory}/${file}")
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND [==[${CMAKE_STRIP}]==] ${ARGN} \"\$ENV{DESTDIR}${path}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()
    " COMPONENT ${component})
endfunction()
bindle_strip_more(tool ${CMAKE_INSTALL_BINDIR} $<TARGET_FILE_NAME:bindle> --remove-section=.comment)
bindle_strip_more(development ${CMAKE_INSTALL_LIBDIR} $<TARGET_FILE_NAME:bindle_reader> --strip-debug --remove-section=.comment)
# The headers go into include/bindle/ and are included as
# <bindle/library_reader.h>, <bindle/library_index.h> and the C++ header
# <bindle/reader.hpp>; each finds the ones it includes (library_format.h,
# the reader's, the index's) beside itself.
install(FILES
    ${PROJECT_SOURCE_DIR}/format/library_reader.h
    ${PROJECT_SOURCE_DIR}/format/library_format.h
    ${PROJECT_SOURCE_DIR}/format/library_index.h
    ${PROJECT_SOURCE_DIR}/format/reader.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bindle COMPONENT development)

install(EXPORT BindleTargets NAMESPACE Bindle:: DESTINATION ${BINDLE_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BindleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/BindleConfig.cmake INSTALL_DESTINATION ${BINDLE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/BindleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/BindleConfig.cmake
    ${PROJECT_BINARY_DIR}/BindleConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/BindleAttach.cmake
    ${PROJECT_SOURCE_DIR}/cmake/BindleAttachRun.cmake
  DESTINATION ${BINDLE_CMAKE_DIR} COMPONENT development)

# The pkg-config file is written when it is installed, for the prefix it is
# installed under (cmake --install --prefix, cpack's /usr), so that its
# paths are right for any prefix and any library directory, multiarch ones
# among them. A directory given as an absolute path stays as it is.
foreach(kind LIBDIR INCLUDEDIR BINDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(BINDLE_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(BINDLE_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "
  set(BINDLE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(BINDLE_PC_LIBDIR [==[${BINDLE_PC_LIBDIR}]==])
  set(BINDLE_PC_INCLUDEDIR [==[${BINDLE_PC_INCLUDEDIR}]==])
  set(BINDLE_PC_BINDIR [==[${BINDLE_PC_BINDIR}]==])
  set(PROJECT_VERSION ${PROJECT_VERSION})
  configure_file([==[${PROJECT_SOURCE_DIR}/cmake/bindle.pc.in]==] [==[${PROJECT_BINARY_DIR}/pkgconfig/bindle.pc]==] @ONLY)
  " COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/bindle.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# The manual page and the changelogs are installed compressed (gzip -9n:
# the most compression, no name or time stamp, so the same bytes each time).
find_program(BINDLE_GZIP gzip REQUIRED)
function(bindle_compressed source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}.plain
    COMMAND ${BINDLE_GZIP} -9nf ${output}.plain
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.plain.gz ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
bindle_compressed(${PROJECT_SOURCE_DIR}/docs/bindle.1 ${PROJECT_BINARY_DIR}/doc/bindle.1.gz)
bindle_compressed(${PROJECT_SOURCE_DIR}/docs/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)

# The licence in the machine-readable Debian copyright format, its terms
# taken from LICENSE without the copyright line: each line indented by one
# space, an empty line written " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

add_custom_target(bindle_documents ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/bindle.1.gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/doc/bindle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/tool/bindle.bash-completion DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
  RENAME bindle COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${BINDLE_TOOL_DOCDIR} COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/docs/reader.md ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${BINDLE_DEVELOPMENT_DOCDIR} COMPONENT development)
