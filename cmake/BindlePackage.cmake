# The Debian packages, made by `cpack -G DEB` from the install parts (see
# BindleInstall.cmake):
#   bindle         the tool, its manual page and bash completion
#   libbindle-dev  the reader library, headers, CMake and pkg-config files;
#                  it needs the tool, which its CMake package names
# Dependencies are computed from the binaries (dpkg-shlibdeps, of dpkg-dev),
# and the binaries are stripped. The project has no mail address of its
# own yet; the maintainer's address here is a stand-in that a distributor
# replaces with their own.
set(CPACK_PACKAGE_NAME bindle)
set(CPACK_PACKAGE_VENDOR "The BINDLE developers")
set(CPACK_PACKAGE_CONTACT "The BINDLE developers <bindle@example.org>")
# Each package's description begins with a summary line of its own; a
# common summary would be put in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool development)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS tool)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME bindle)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "manager of data libraries that programs read back by name
bindle packs many data files into one library file: their bytes one after
the other, then a directory of names and sizes found from the end of the
file. As everything is found from the end, a library may sit behind any
other bytes, a program's own executable among them, so that a program can
carry its data inside its own file.

This package holds the bindle tool, which creates a library from a list of
files and adds, extracts, deletes, renames and lists its members, with its
manual page and bash completion.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbindle-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "reader of data libraries for C and C++ programs
A bindle library packs many data files into one file whose directory is
found from the end, so that it may sit behind a program's own executable.

This package holds the reader, a small static library with its headers
(<bindle/library_reader.h>), which opens a library, reads its directory and
loads members by name; a CMake package (find_package(Bindle)) with
bindle_attach, which makes a built program carry data files behind its own
image; a pkg-config file; and the reader's guide.")

include(CPack)
