# Installing: the bindle tool, the reader library with its headers, a CMake
# package (find_package(Bindle): Bindle::reader, Bindle::bindle and
# bindle_attach), a pkg-config file, the manual page and the documents; and
# a Debian package of all of it (cpack -G DEB).
include(CMakePackageConfigHelpers)

set(BINDLE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Bindle)

install(TARGETS bindle_reader EXPORT BindleTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS bindle EXPORT BindleTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
    ${PROJECT_SOURCE_DIR}/format/library_reader.h
    ${PROJECT_SOURCE_DIR}/format/library_format.h
    ${PROJECT_SOURCE_DIR}/services/memory_services.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bindle)

install(EXPORT BindleTargets NAMESPACE Bindle:: DESTINATION ${BINDLE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BindleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/BindleConfig.cmake INSTALL_DESTINATION ${BINDLE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/BindleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/BindleConfig.cmake
    ${PROJECT_BINARY_DIR}/BindleConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/BindleAttach.cmake
    ${PROJECT_SOURCE_DIR}/cmake/BindleAttachRun.cmake
  DESTINATION ${BINDLE_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/bindle.pc.in ${PROJECT_BINARY_DIR}/bindle.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/bindle.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/docs/bindle.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/reader.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME bindle)
set(CPACK_PACKAGE_VENDOR "The BINDLE project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packs data files into one library that programs read back by name")
set(CPACK_PACKAGE_DESCRIPTION
  "bindle creates and manages data libraries: many files in one, found from the end of the file, so a library can sit behind a program's own executable. The package holds the bindle tool, the reader library for C and C++ programs with its CMake and pkg-config files, and the manual page.")
set(CPACK_PACKAGE_CONTACT "The BINDLE project")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
