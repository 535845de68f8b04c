# bindle_attach(<target> [FILES <file> [AS <name>] [<file> [AS <name>]]...]
#               [DIRECTORY <dir> [MANIFEST <header>]]
#               [OUTPUT <path>])
#
# Turns the executable built for <target> into a self-contained program: a
# library whose first member is the program image and whose other members
# are the named files, then the files under DIRECTORY, in this order. The
# program still runs, since the system loads only its image, and it can read
# its files back by name from its own executable with the reader
# (lib_open_read_only on its own path, or lib_open_self).
#
#   bindle_attach(game FILES
#     title.txt                                  # the member title.txt
#     assets/background_music.txt AS music.txt   # the member music.txt
#     assets/level.dat                           # the member level.dat
#     more/level.dat AS level2.dat)              # the member level2.dat
#
#   bindle_attach(game DIRECTORY assets MANIFEST game_assets.h)
#
# Member names. A member is named by its file's name without the directory.
# A library holds a name of at most 8 characters before its last full stop
# and at most 4 from that full stop on (the tool cuts longer parts when it
# stores a file), made of the characters '%' to '~' other than ',', ';', '/'
# and '\'. Where a file's own name is not such a name as it is (too long,
# holding a space or another of those characters), or where two files, or a
# file and the program, would get one name, the configure step fails and
# names them: give the file its member name with AS <name>, which must be
# such a name itself. (A file whose name is AS is written ./AS.) Every such
# fault is reported, each with its file, in the one configure step, and so
# are a file that is not there (outside the build tree and not a generated
# source file, which the build may make) and a program file name that the
# library cannot hold.
#
# DIRECTORY attaches every file under <dir> (relative to the current source
# directory), in every subdirectory, hidden files too, in the byte order of
# their paths; symbolic links to files are read through, symbolic links to
# directories are not followed, FIFOs, sockets and devices (and symbolic
# links to them) are left out, and so are the build tree and the program
# itself (its file or OUTPUT) when they lie inside <dir>. A path that CMake cannot carry (one that holds '"', "${", '\',
# ';' or an unmatched '[' or ']') and a symbolic link that leads to no file
# are faults, each reported with its file. Their member names are
# chosen here: eight characters from a hash of the file's path relative to
# <dir>, followed by the file's own extension where it is a full stop and at
# most 3 letters, digits, '_', '+' or '-' ("textures/hero.png" becomes
# something like "q3f0k2nd.png"). A name depends on its own path alone, so it
# stays when other files come or go; the rare name that is already taken (by
# a FILES member, the program, or a path earlier in byte order, letter case
# aside) is hashed again with a count until it is free. A file added under
# <dir>, changed or removed attaches again at the next build, since the
# configure step runs again when the set of files changes (what the build
# writes into a build tree inside <dir> is no such change).
#
# MANIFEST <header> writes the C header <header> (relative to a directory of
# the build tree that is put on the target's include path) giving, for each
# path relative to <dir>, its member name:
#
#   #include "game_assets.h"
#   const LibEntry* hero = lib_find_entry(directory, bindle_member_name("textures/hero.png"));
#
# bindle_member_name is static inline and returns NULL for a path that is
# not attached; it serves C and C++.
#
# Several calls for one program add up: their members are attached
# together, in the order of the calls, and every name is checked against
# those of the earlier calls. DIRECTORY calls that name one MANIFEST share
# the header, which then gives the paths of all their directories (a path
# found in two of them is a fault); OUTPUT, where given, is one for all.
# The program's own file name is checked when the directory of the calls
# ends, so an OUTPUT_NAME, RUNTIME_OUTPUT_NAME or SUFFIX set after the call
# counts, and with a multi-configuration generator that of each build type.
#
# The tool is Bindle::bindle: this tree's own when BINDLE is part of the
# build (add_subdirectory, FetchContent), the installed one after
# find_package(Bindle), or else the program BINDLE_EXECUTABLE names (found
# on the PATH by default). A cross build runs the tool on the building
# machine: the one BINDLE_EXECUTABLE names, else Bindle::bindle through
# CMAKE_CROSSCOMPILING_EMULATOR, or as it is where this machine runs the
# target's programs (i686 on x86-64), else a bindle on the PATH. The result
# replaces the target's file, or is written to OUTPUT and the target's file
# stays the bare image. It is made again each time the target is linked; a
# changed file links it again.
#
# Stripping. strip, install -s and dh_strip rewrite a program from its
# sections and drop every byte behind them: the attached data are lost, and
# nothing says so. `cmake --install --strip` (and cpack with
# CPACK_STRIP_FILES) strips too, so bindle_attach attaches the files again,
# at the end of the installation, to every installed copy of the target that
# has lost them: an executable of the target's file name that no longer ends
# in a library. The installed program is then the stripped image with its
# data. With OUTPUT nothing is done at install time: the program written
# there is installed with install(PROGRAMS), which never strips.

# The name the tool stores a file under: its name without the directory, at
# most 8 characters before the last full stop and 4 from it on.
function(_bindle_stored_name path out)
  get_filename_component(name "${path}" NAME)
  string(FIND "${name}" "." dot REVERSE)
  if(dot EQUAL -1)
    set(base "${name}")
    set(extension "")
  else()
    string(SUBSTRING "${name}" 0 ${dot} base)
    string(SUBSTRING "${name}" ${dot} -1 extension)
  endif()
  string(SUBSTRING "${base}" 0 8 base)
  string(SUBSTRING "${extension}" 0 4 extension)
  set(${out} "${base}${extension}" PARENT_SCOPE)
endfunction()

# Why the library cannot hold the member name as it is, or the empty text
# when it can. '$' is refused as well: the tool's messages end a name at it,
# so the build could not confirm what was stored.
function(_bindle_name_fault name out)
  set(fault "")
  _bindle_stored_name("${name}" stored)
  if(name STREQUAL "")
    set(fault "is empty")
  elseif(name MATCHES " ")
    set(fault "holds a space")
  elseif(NOT name MATCHES "[^!-~]" AND name MATCHES "[^%-~]|[,;/\\]")
    set(fault "holds the character '${CMAKE_MATCH_0}'")
  elseif(name MATCHES "[^%-~]")
    set(fault "holds a character other than '%' to '~'")
  elseif(name STREQUAL "." OR name STREQUAL "..")
    set(fault "names a directory")
  elseif(name MATCHES "^.:")
    set(fault "would be read as a drive letter and a colon")
  elseif(NOT stored STREQUAL name)
    set(fault "is longer than 8 characters before its last full stop and 4 from it on (it would be cut to ${stored})")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# Writes the file only when its content changes, so that what depends on it
# is not built again for nothing.
function(_bindle_write_if_changed path content)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()

# The text as a CMake bracket argument that no byte of it can end.
function(_bindle_bracket text out)
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# The text as the body of a C string literal: '"', '\' and '?' (which could
# begin a trigraph) escaped, and every byte outside ' ' to '~' written as a
# three-digit octal escape, which no following character can extend.
function(_bindle_c_string text out)
  if(NOT text MATCHES "[^ -~]|[\"?\\]")
    set(${out} "${text}" PARENT_SCOPE)
    return()
  endif()
  set(literal "")
  string(LENGTH "${text}" length)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${text}" ${i} 1 byte)
    if(byte MATCHES "^[\"?\\]$")
      string(APPEND literal "\\${byte}")
    elseif(byte MATCHES "^[ -~]$")
      string(APPEND literal "${byte}")
    else()
      string(HEX "${byte}" hex)
      math(EXPR value "0x${hex}")
      math(EXPR high "${value} >> 6")
      math(EXPR middle "(${value} >> 3) & 7")
      math(EXPR low "${value} & 7")
      string(APPEND literal "\\${high}${middle}${low}")
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()

# The paths under TOP/SUB (SUB empty or ending in '/'), relative to TOP,
# every one of them watched by the build's check of the set of files, but
# for the build tree at TOP/SUB/BUILD_TREE (BUILD_TREE empty when it is not
# there): the directories on the way to it are listed one level at a time
# and every other directory recursively, so that the files the build
# writes never make the set look changed and configure again.
function(_bindle_glob top sub build_tree out)
  # The directory's own path as a pattern: '[', '*' and '?' stand for
  # themselves in a bracket.
  string(REGEX REPLACE "([[*?])" "[\\1]" pattern "${top}/${sub}")
  set(found "")
  if(build_tree STREQUAL "")
    file(GLOB_RECURSE found LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${top}" "${pattern}*")
  else()
    string(FIND "${build_tree}" "/" slash)
    if(slash EQUAL -1)
      set(step "${build_tree}")
      set(rest "")
    else()
      string(SUBSTRING "${build_tree}" 0 ${slash} step)
      math(EXPR slash "${slash} + 1")
      string(SUBSTRING "${build_tree}" ${slash} -1 rest)
    endif()
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE "${top}" "${pattern}*")
    foreach(entry IN LISTS entries)
      if(entry STREQUAL "${sub}${step}")
        if(NOT rest STREQUAL "")
          _bindle_glob("${top}" "${entry}/" "${rest}" below)
          list(APPEND found ${below})
        endif()
      elseif(IS_DIRECTORY "${top}/${entry}" AND NOT IS_SYMLINK "${top}/${entry}")
        string(REGEX REPLACE "([[*?])" "[\\1]" below "${top}/${entry}/")
        file(GLOB_RECURSE below LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${top}" "${below}*")
        list(APPEND found ${below})
      else()
        list(APPEND found "${entry}")
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The files under DIR as paths relative to it, in byte order (OUT_FILES);
# each path that cannot be attached is reported for TARGET, and OUT_FAILED
# says whether there was one. The set of files is checked again at each
# build, which configures again when it changes.
function(_bindle_directory_files target dir out_files out_failed)
  set(failed NO)
  # The build tree, where it lies inside DIR, is the build's and not data
  # (also where one of them is named through a symbolic link).
  file(REAL_PATH "${dir}" real_dir)
  file(REAL_PATH "${CMAKE_BINARY_DIR}" real_build_tree)
  file(RELATIVE_PATH build_tree "${real_dir}" "${real_build_tree}")
  if(build_tree MATCHES "^\\.\\./|^\\.\\.$|^/|^.:" OR build_tree STREQUAL "")
    set(build_tree "")
  endif()

  # Symbolic links to directories are listed, not followed, whatever the
  # calling project's policies say.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0009 NEW)
  _bindle_glob("${dir}" "" "${build_tree}" found)
  cmake_policy(POP)
  list(REMOVE_DUPLICATES found)
  list(SORT found)

  # FIFOs, sockets and devices are not files to carry, nor symbolic links
  # to them (a read of one would wait, or never end): one find lists them
  # all, on the systems that have them.
  set(special "")
  set(split "")
  if(CMAKE_HOST_UNIX)
    execute_process(COMMAND find "${dir}" "(" -xtype p -o -xtype s -o -xtype b -o -xtype c ")" -print
                    OUTPUT_VARIABLE special ERROR_QUIET RESULT_VARIABLE find_status)
    if(NOT find_status EQUAL 0)
      # A find without -xtype (BSD's) sees the things themselves.
      execute_process(COMMAND find "${dir}" "(" -type p -o -type s -o -type b -o -type c ")" -print
                      OUTPUT_VARIABLE special ERROR_QUIET)
    endif()
    string(REPLACE "\n" ";" special "${special}")
    # A list splits at a ';' and a glob reads a '\' as '/', so the paths
    # that hold one come back as pieces, paths of other files: find names
    # them as they are (a directory, and not what lies in it), one a line,
    # in byte order.
    execute_process(COMMAND find "${dir}" -mindepth 1 "(" -name "*;*" -o -name "*\\\\*" ")" -print -prune
                    COMMAND env LC_ALL=C sort
                    OUTPUT_VARIABLE split ERROR_QUIET)
  endif()
  set(split_found NO)
  while(split MATCHES "\n")
    set(split_found YES)
    string(FIND "${split}" "\n" end)
    string(SUBSTRING "${split}" 0 ${end} file)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${split}" ${end} -1 split)
    get_filename_component(name "${file}" NAME)
    if(name MATCHES ";")
      set(character ";")
      set(why "which ends an element of a CMake list")
    else()
      set(character "\\")
      set(why "which CMake reads as '/'")
    endif()
    set(kind "file")
    if(IS_DIRECTORY "${file}" AND NOT IS_SYMLINK "${file}")
      set(kind "directory")
    endif()
    message(SEND_ERROR "bindle_attach(${target}): the ${kind} ${file} holds '${character}', ${why}: rename the ${kind}")
    set(failed YES)
  endwhile()

  set(files "")
  set(faults "")
  foreach(path IN LISTS found)
    set(file "${dir}/${path}")
    # Paths CMake cannot carry: the build's own check of the set of files
    # writes each into a quoted argument, which a '"' ends and a "${" turns
    # into a variable; lists join at an unmatched '[' or ']' and split at
    # ';', and a '\' is read as '/', so that such a path comes back as one
    # of another file, which does not exist (where find has named those
    # above, the pieces are left out).
    string(REGEX REPLACE "\\[[^][]*\\]" "" unbracketed "${path}")
    if(path MATCHES "\"|\\$[A-Za-z]*{")
      list(APPEND faults "${file}|holds '${CMAKE_MATCH_0}', which CMake cannot carry in the build's check of the \
files: rename the file")
    elseif(unbracketed MATCHES "[][]")
      # The paths after it, up to a ']', came joined to it.
      string(FIND "${file}" ";" semicolon)
      if(NOT semicolon EQUAL -1)
        string(SUBSTRING "${file}" 0 ${semicolon} file)
      endif()
      list(APPEND faults "${file}|holds an unmatched '[' or ']', which CMake cannot carry in a list: rename the file")
    elseif(IS_SYMLINK "${file}" AND NOT EXISTS "${file}")
      list(APPEND faults "${file}|is a symbolic link that leads to no file (to nothing, or round in a loop)")
    elseif(NOT EXISTS "${file}")
      if(NOT split_found)
        list(APPEND faults "${file}|is not there: CMake reads the name of a file that holds a backslash or a \
semicolon as another path: rename that file")
      endif()
    elseif(IS_DIRECTORY "${file}")
      # a symbolic link to a directory, not followed
    elseif(NOT "${file}" IN_LIST special)
      list(APPEND files "${path}")
    endif()
  endforeach()
  foreach(fault IN LISTS faults)
    string(FIND "${fault}" "|" bar REVERSE)
    string(SUBSTRING "${fault}" 0 ${bar} file)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${fault}" ${bar} -1 why)
    message(SEND_ERROR "bindle_attach(${target}): the file ${file} ${why}")
    set(failed YES)
  endforeach()
  set(${out_files} "${files}" PARENT_SCOPE)
  set(${out_failed} ${failed} PARENT_SCOPE)
endfunction()

# The member name of the file at PATH under a directory: eight characters
# of base 32 from a hash of PATH, and the file's extension where it is a
# full stop and 1 to 3 letters, digits, '_', '+' or '-'. A name already
# taken, letter case aside (_bindle_taken_<name in lower case> is defined
# for it in the caller), is hashed again with a count until one is free.
function(_bindle_generated_name path out)
  get_filename_component(file_name "${path}" NAME)
  set(extension "")
  string(FIND "${file_name}" "." dot REVERSE)
  if(dot GREATER 0)
    string(SUBSTRING "${file_name}" ${dot} -1 extension)
    if(NOT extension MATCHES "^\\.[A-Za-z0-9_+-]([A-Za-z0-9_+-][A-Za-z0-9_+-]?)?$")
      set(extension "")
    endif()
  endif()
  set(digits "0123456789abcdefghijklmnopqrstuv")
  set(salt "")
  set(count 0)
  while(TRUE)
    string(SHA1 hash "${salt}${path}")
    string(SUBSTRING "${hash}" 0 10 hash)
    math(EXPR value "0x${hash}")
    set(name "")
    foreach(shift 0 5 10 15 20 25 30 35)
      math(EXPR digit "(${value} >> ${shift}) & 31")
      string(SUBSTRING "${digits}" ${digit} 1 character)
      string(APPEND name "${character}")
    endforeach()
    string(APPEND name "${extension}")
    string(TOLOWER "${name}" lower)
    if(NOT DEFINED "_bindle_taken_${lower}")
      break()
    endif()
    math(EXPR count "${count} + 1")
    set(salt "${count}:")
  endwhile()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# Writes the manifest HEADER for TARGET: PATHS (in byte order, as strcmp
# orders them) with their member names MEMBERS.
function(_bindle_write_manifest header target paths members)
  get_filename_component(guard "${header}" NAME)
  string(MAKE_C_IDENTIFIER "BINDLE_MANIFEST_${target}_${guard}" guard)
  string(TOUPPER "${guard}" guard)
  set(table "")
  foreach(path member IN ZIP_LISTS paths members)
    _bindle_c_string("${path}" literal)
    string(APPEND table "        {\"${literal}\", \"${member}\"},\n")
  endforeach()
  if(table STREQUAL "")
    set(body "    (void)path;\n    return BINDLE_MANIFEST_NONE;\n")
  else()
    set(body [[
    /* Every attached path, in byte order, with its member name. */
    static const struct {
        const char* path;
        const char* member;
    } table[] = {
@table@    };
    size_t low = 0;
    size_t high = sizeof table / sizeof table[0];
    if (!path) return BINDLE_MANIFEST_NONE;
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        int order = strcmp(path, table[middle].path);
        if (order == 0) return table[middle].member;
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return BINDLE_MANIFEST_NONE;
]])
    string(REPLACE "@table@" "${table}" body "${body}")
  endif()
  _bindle_write_if_changed("${header}" "\
/* Written by bindle_attach for ${target}: the member name under which each
 * file of its directory is attached, by the file's path relative to that
 * directory. Made again at each configure step; do not edit. */
#ifndef ${guard}
#define ${guard}

#include <stddef.h>
#include <string.h>

/* No member: nullptr in C++, which warns of NULL where asked to. */
#ifndef BINDLE_MANIFEST_NONE
#if defined(__cplusplus) && __cplusplus >= 201103L
#define BINDLE_MANIFEST_NONE nullptr
#else
#define BINDLE_MANIFEST_NONE NULL
#endif
#endif

/* The member name of the file at PATH (\"textures/hero.png\": '/' between
 * directories, byte for byte, case counts), or NULL when no attached file
 * has that path. */
static inline const char* bindle_member_name(const char* path) {
${body}}

#endif
")
endfunction()

# The file name of TARGET's program as the generator will write it for the
# build type CONFIGURATION (empty: none); a name that holds a generator
# expression is given as it is.
function(_bindle_program_file target configuration out)
  string(TOUPPER "${configuration}" configuration)
  set(name "")
  foreach(property RUNTIME_OUTPUT_NAME_${configuration} OUTPUT_NAME_${configuration} RUNTIME_OUTPUT_NAME OUTPUT_NAME)
    if(configuration OR NOT property MATCHES "_$")
      get_target_property(name ${target} ${property})
      if(name)
        break()
      endif()
    endif()
  endforeach()
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(prefix ${target} PREFIX)
  get_target_property(suffix ${target} SUFFIX)
  if(NOT prefix)
    set(prefix "")
  endif()
  if(NOT suffix)
    set(suffix "${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  set(${out} "${prefix}${name}${suffix}" PARENT_SCOPE)
endfunction()

# The tool that attaches, as a command of the build: Bindle::bindle (this
# tree's own or the installed one), or BINDLE_EXECUTABLE, found on the PATH
# by default. In a cross build the tool must run on this machine: the one
# BINDLE_EXECUTABLE names, or the target's tool through
# CMAKE_CROSSCOMPILING_EMULATOR, or else a bindle found on the PATH.
function(_bindle_tool target out)
  # A target's program runs here as it is where the system is this one and
  # the processor this one's, or its 32-bit kind on an x86-64 machine.
  set(runs_here NO)
  if(CMAKE_SYSTEM_NAME STREQUAL CMAKE_HOST_SYSTEM_NAME AND
     (CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR OR
      (CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")))
    set(runs_here YES)
  endif()
  set(tool "")
  set(unknown "")
  if(CMAKE_CROSSCOMPILING AND NOT BINDLE_EXECUTABLE AND TARGET Bindle::bindle AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(tool ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:Bindle::bindle>)
  elseif(CMAKE_CROSSCOMPILING AND NOT BINDLE_EXECUTABLE AND TARGET Bindle::bindle AND runs_here)
    set(tool $<TARGET_FILE:Bindle::bindle>)
  elseif(CMAKE_CROSSCOMPILING)
    # The PATH alone: the prefixes a cross build searches hold the target's
    # programs.
    find_program(BINDLE_EXECUTABLE bindle NO_PACKAGE_ROOT_PATH NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH
                 NO_CMAKE_SYSTEM_PATH NO_CMAKE_FIND_ROOT_PATH)
    set(unknown "a cross build attaches with a bindle that runs on this machine; set BINDLE_EXECUTABLE to one, \
or CMAKE_CROSSCOMPILING_EMULATOR")
  elseif(TARGET Bindle::bindle)
    set(tool $<TARGET_FILE:Bindle::bindle>)
  else()
    find_program(BINDLE_EXECUTABLE bindle)
    set(unknown "the bindle tool is not known; find_package(Bindle) first, or set BINDLE_EXECUTABLE")
  endif()
  if(unknown AND BINDLE_EXECUTABLE)
    set(tool ${BINDLE_EXECUTABLE})
  elseif(unknown)
    message(SEND_ERROR "bindle_attach(${target}): ${unknown}")
  endif()
  set(${out} "${tool}" PARENT_SCOPE)
endfunction()

# What the calls of bindle_attach for one target have gathered is kept in
# the target's properties (_BINDLE_ATTACH_*): the member names, their files
# and the files as the calls named them, the manifests with their paths and
# member names, OUTPUT, and whether a call found a fault. The build's steps
# are made from them once, at the end of the directory, when the target's
# own properties (its file name among them) are final.
function(bindle_attach target)
  cmake_parse_arguments(PARSE_ARGV 1 attach "" "OUTPUT;DIRECTORY;MANIFEST" "FILES")
  if(attach_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bindle_attach(${target}): unknown arguments: ${attach_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT attach_FILES AND NOT DEFINED attach_DIRECTORY)
    message(FATAL_ERROR "bindle_attach(${target}): name at least one file with FILES, or a directory with DIRECTORY")
  endif()
  if(DEFINED attach_MANIFEST AND NOT DEFINED attach_DIRECTORY)
    message(FATAL_ERROR "bindle_attach(${target}): MANIFEST names the files of a DIRECTORY; give one")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "bindle_attach(${target}): there is no target ${target}")
  endif()

  # Every fault is reported before the configure step ends (SEND_ERROR), so
  # that one round shows them all; nothing is attached then.
  set(failed NO)

  # A keyword of one value given twice would keep its last value alone.
  foreach(keyword OUTPUT DIRECTORY MANIFEST)
    set(count 0)
    foreach(argument IN LISTS ARGN)
      if(argument STREQUAL keyword)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count GREATER 1)
      message(SEND_ERROR "bindle_attach(${target}): ${keyword} is given ${count} times; one call takes one (a \
second DIRECTORY goes into a call of its own)")
      set(failed YES)
    endif()
  endforeach()

  # What earlier calls for the target gathered.
  get_target_property(called ${target} _BINDLE_ATTACH_CALLED)
  set(names "")
  set(paths "")
  set(sources "")
  set(first_call YES)
  if(called)
    set(first_call NO)
    get_target_property(names ${target} _BINDLE_ATTACH_NAMES)
    get_target_property(paths ${target} _BINDLE_ATTACH_PATHS)
    get_target_property(sources ${target} _BINDLE_ATTACH_SOURCES)
  endif()

  if(attach_OUTPUT)
    get_filename_component(output "${attach_OUTPUT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    get_target_property(earlier_output ${target} _BINDLE_ATTACH_OUTPUT)
    if(earlier_output AND NOT earlier_output STREQUAL output)
      message(SEND_ERROR "bindle_attach(${target}): OUTPUT ${output} differs from the OUTPUT ${earlier_output} "
                         "of an earlier call; the program is written to one place")
      set(failed YES)
    endif()
    set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_OUTPUT "${output}")
  endif()

  # The names already taken, letter case aside: the program's own member
  # (as its file is named now; checked again when the directory ends) and
  # every earlier member.
  _bindle_program_file(${target} "${CMAKE_BUILD_TYPE}" program_file)
  _bindle_stored_name("${program_file}" program_member)
  foreach(name IN LISTS program_member names)
    string(TOLOWER "${name}" lower)
    set("_bindle_taken_${lower}" YES)
  endforeach()

  # Each file with its member name: the name after AS, or the file's own.
  list(LENGTH attach_FILES count)
  set(i 0)
  while(i LESS count)
    list(GET attach_FILES ${i} file)
    math(EXPR i "${i} + 1")
    set(given NO)
    if(i LESS count)
      list(GET attach_FILES ${i} word)
      if(word STREQUAL "AS")
        math(EXPR i "${i} + 1")
        if(NOT i LESS count)
          message(FATAL_ERROR "bindle_attach(${target}): ${file} AS: the member name is missing")
        endif()
        list(GET attach_FILES ${i} name)
        math(EXPR i "${i} + 1")
        set(given YES)
      endif()
    endif()
    if(NOT given)
      get_filename_component(name "${file}" NAME)
    endif()

    _bindle_name_fault("${name}" fault)
    list(FIND names "${name}" earlier)
    if(fault AND given)
      message(SEND_ERROR "bindle_attach(${target}): the member name \"${name}\" given to ${file} ${fault}")
      set(failed YES)
    elseif(fault)
      message(SEND_ERROR "bindle_attach(${target}): the name of ${file}, \"${name}\", ${fault}; "
                         "give the file its member name with ${file} AS <name>")
      set(failed YES)
    elseif(NOT earlier EQUAL -1)
      list(GET sources ${earlier} other)
      message(SEND_ERROR "bindle_attach(${target}): ${other} and ${file} would both be the member \"${name}\"; "
                         "give one of them another name with AS <name>")
      set(failed YES)
    endif()

    # A file that is not there yet may be one the build makes: one in the
    # build tree, or a generated source file.
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build_tree)
    if(NOT EXISTS "${path}" AND NOT in_build_tree EQUAL 0)
      get_source_file_property(generated "${path}" GENERATED)
      if(NOT generated)
        message(SEND_ERROR "bindle_attach(${target}): the file ${file} does not exist")
        set(failed YES)
      endif()
    endif()
    list(APPEND names "${name}")
    list(APPEND paths "${path}")
    list(APPEND sources "${file}")
    string(TOLOWER "${name}" lower)
    set("_bindle_taken_${lower}" YES)
  endwhile()

  # The files under DIRECTORY, under names chosen here, after the members
  # named so far, which keep theirs.
  set(tree_paths "")
  set(tree_members "")
  if(DEFINED attach_DIRECTORY)
    get_filename_component(directory "${attach_DIRECTORY}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(DEFINED attach_DIRECTORY AND NOT IS_DIRECTORY "${directory}")
    message(SEND_ERROR "bindle_attach(${target}): DIRECTORY ${attach_DIRECTORY} is not a directory")
    set(failed YES)
  elseif(DEFINED attach_DIRECTORY)
    _bindle_directory_files(${target} "${directory}" tree_paths tree_failed)
    if(tree_failed)
      set(failed YES)
    endif()
    # The program itself, where it is written inside the directory (its
    # file or OUTPUT), is left out, or it would carry itself, and grow at
    # each build.
    get_target_property(program_directory ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT program_directory)
      get_target_property(program_directory ${target} BINARY_DIR)
    endif()
    get_target_property(own_output ${target} _BINDLE_ATTACH_OUTPUT)
    file(REAL_PATH "${directory}" real_directory)
    foreach(own "${program_directory}/${program_file}" "${own_output}")
      if(own AND NOT own MATCHES "\\$<")
        file(REAL_PATH "${own}" own)
        file(RELATIVE_PATH own "${real_directory}" "${own}")
        list(REMOVE_ITEM tree_paths "${own}")
      endif()
    endforeach()
    foreach(tree_path IN LISTS tree_paths)
      _bindle_generated_name("${tree_path}" name)
      string(TOLOWER "${name}" lower)
      set("_bindle_taken_${lower}" YES)
      list(APPEND tree_members "${name}")
      list(APPEND names "${name}")
      list(APPEND paths "${directory}/${tree_path}")
      list(APPEND sources "${directory}/${tree_path}")
    endforeach()
  endif()

  # The manifest gathers the paths of every DIRECTORY that names it; a path
  # that two of them hold is a fault, as the header can give it one member.
  if(DEFINED attach_MANIFEST)
    set(include_directory ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    get_filename_component(header "${attach_MANIFEST}" ABSOLUTE BASE_DIR ${include_directory})
    string(FIND "${header}" "${include_directory}/" inside)
    if(NOT inside EQUAL 0)
      get_filename_component(include_directory "${header}" DIRECTORY)
    endif()
    target_include_directories(${target} PRIVATE "${include_directory}")
    string(SHA1 key "${header}")
    get_target_property(headers ${target} _BINDLE_ATTACH_MANIFESTS)
    if(NOT headers)
      set(headers "")
    endif()
    if(NOT key IN_LIST headers)
      set_property(TARGET ${target} APPEND PROPERTY _BINDLE_ATTACH_MANIFESTS ${key})
      set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_MANIFEST_${key} "${header}")
      set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_MANIFEST_PATHS_${key} "")
      set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_MANIFEST_MEMBERS_${key} "")
      set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_MANIFEST_DIRECTORIES_${key} "")
    endif()
    get_target_property(manifest_paths ${target} _BINDLE_ATTACH_MANIFEST_PATHS_${key})
    get_target_property(manifest_members ${target} _BINDLE_ATTACH_MANIFEST_MEMBERS_${key})
    get_target_property(manifest_directories ${target} _BINDLE_ATTACH_MANIFEST_DIRECTORIES_${key})
    foreach(tree_path tree_member IN ZIP_LISTS tree_paths tree_members)
      list(FIND manifest_paths "${tree_path}" earlier)
      if(NOT earlier EQUAL -1)
        list(GET manifest_directories ${earlier} other)
        message(SEND_ERROR "bindle_attach(${target}): ${other}/${tree_path} and ${directory}/${tree_path} would "
                           "both be the path \"${tree_path}\" of the manifest ${header}; give one directory a "
                           "MANIFEST of its own")
        set(failed YES)
      endif()
      list(APPEND manifest_paths "${tree_path}")
      list(APPEND manifest_members "${tree_member}")
      list(APPEND manifest_directories "${directory}")
    endforeach()
    set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_MANIFEST_PATHS_${key} "${manifest_paths}")
    set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_MANIFEST_MEMBERS_${key} "${manifest_members}")
    set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_MANIFEST_DIRECTORIES_${key} "${manifest_directories}")
  endif()

  set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_CALLED YES)
  set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_NAMES "${names}")
  set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_PATHS "${paths}")
  set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_SOURCES "${sources}")
  if(failed)
    set_property(TARGET ${target} PROPERTY _BINDLE_ATTACH_FAILED YES)
  endif()
  if(first_call)
    # The call's arguments are read when it runs, so the target's name goes
    # in as a bracket argument.
    _bindle_bracket("${target}" target_argument)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _bindle_attach_finish ${target_argument})")
  endif()
endfunction()

# At the end of the target's directory: checks the program's own member
# against the library's rules and every member name, writes the manifests
# and the plan, and makes the build attach the members to the program.
function(_bindle_attach_finish target)
  get_target_property(names ${target} _BINDLE_ATTACH_NAMES)
  get_target_property(paths ${target} _BINDLE_ATTACH_PATHS)
  get_target_property(sources ${target} _BINDLE_ATTACH_SOURCES)
  get_target_property(output ${target} _BINDLE_ATTACH_OUTPUT)
  get_target_property(failed ${target} _BINDLE_ATTACH_FAILED)
  if(NOT failed)
    set(failed NO)
  endif()

  # The program's own member is named after its file, cut as the tool cuts;
  # the list file that names it takes at most 79 characters. Each build
  # type of a multi-configuration generator may name it otherwise.
  _bindle_program_file(${target} "${CMAKE_BUILD_TYPE}" program_file)
  set(program_files "${program_file}")
  get_property(multi_configuration GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_configuration)
    set(program_files "")
    foreach(configuration IN LISTS CMAKE_CONFIGURATION_TYPES)
      _bindle_program_file(${target} "${configuration}" program_file)
      list(APPEND program_files "${program_file}")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES program_files)
  foreach(program_file IN LISTS program_files)
    _bindle_stored_name("${program_file}" program_member)
    if(NOT program_file MATCHES "\\$<")
      _bindle_name_fault("${program_member}" fault)
      string(LENGTH "${program_file}" program_file_length)
      if(NOT fault AND program_file_length GREATER 79)
        set(fault "is longer than 79 characters")
      endif()
      if(fault)
        message(SEND_ERROR "bindle_attach(${target}): the program's file name \"${program_file}\" ${fault}, so "
                           "the library cannot hold the program under it; give ${target} another OUTPUT_NAME")
        set(failed YES)
      endif()
    endif()
    list(FIND names "${program_member}" taken)
    if(NOT taken EQUAL -1)
      list(GET sources ${taken} file)
      message(SEND_ERROR "bindle_attach(${target}): ${file} would be the member \"${program_member}\", the name "
                         "of the program's own member; give it another name with AS <name>")
      set(failed YES)
    endif()
  endforeach()

  _bindle_tool(${target} tool)
  if(NOT tool OR failed)
    return()
  endif()

  # A changed member links the program again, which attaches anew. The
  # build tools cannot name every path as a dependency (make stops at a ':'
  # or a tab, ninja at a line break): a file whose path holds more than
  # letters, digits, spaces and "_./+~-" is named through a symbolic link
  # of a plain name in the build tree, whose time is that of the file.
  set(links ${CMAKE_CURRENT_BINARY_DIR}/${target}.depends)
  file(REMOVE_RECURSE ${links})
  set(link 0)
  foreach(path IN LISTS paths)
    if(path MATCHES "[^A-Za-z0-9 _./+~-]" AND NOT CMAKE_HOST_WIN32)
      math(EXPR link "${link} + 1")
      file(MAKE_DIRECTORY ${links})
      file(CREATE_LINK "${path}" ${links}/${link} SYMBOLIC)
      set(path ${links}/${link})
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${path}")
  endforeach()

  # Each manifest with its paths in byte order, as strcmp orders them.
  get_target_property(headers ${target} _BINDLE_ATTACH_MANIFESTS)
  if(NOT headers)
    set(headers "")
  endif()
  foreach(key IN LISTS headers)
    get_target_property(header ${target} _BINDLE_ATTACH_MANIFEST_${key})
    get_target_property(manifest_paths ${target} _BINDLE_ATTACH_MANIFEST_PATHS_${key})
    get_target_property(manifest_members ${target} _BINDLE_ATTACH_MANIFEST_MEMBERS_${key})
    set(sorted_paths "${manifest_paths}")
    list(SORT sorted_paths)
    set(sorted_members "")
    if(sorted_paths STREQUAL manifest_paths)
      set(sorted_members "${manifest_members}")
    else()
      foreach(path IN LISTS sorted_paths)
        list(FIND manifest_paths "${path}" index)
        list(GET manifest_members ${index} member)
        list(APPEND sorted_members "${member}")
      endforeach()
    endif()
    _bindle_write_manifest("${header}" "${target}" "${sorted_paths}" "${sorted_members}")
  endforeach()

  # The plan names the members and their files, as the attaching script
  # reads them. It is written only when it changes, and then links the
  # program again too.
  set(plan ${CMAKE_CURRENT_BINARY_DIR}/${target}.attach.cmake)
  _bindle_bracket("${names}" names_argument)
  _bindle_bracket("${paths}" paths_argument)
  _bindle_write_if_changed(${plan}
    "set(BINDLE_MEMBER_NAMES ${names_argument})\nset(BINDLE_MEMBER_FILES ${paths_argument})\n")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${plan})

  set(run ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BindleAttachRun.cmake)
  set(given_output "")
  if(output)
    set(given_output "${output}")
  else()
    set(output $<TARGET_FILE:${target}>)
  endif()
  list(LENGTH names member_count)
  if(member_count GREATER 4)
    set(comment "Attaching ${member_count} files to ${target}")
  elseif(member_count EQUAL 0)
    set(comment "Attaching no files to ${target}")
  else()
    list(JOIN names " " comment)
    set(comment "Attaching ${comment} to ${target}")
  endif()
  # The tool may be a list (an emulator and the tool): one argument still.
  string(REPLACE ";" "\\;" tool_argument "${tool}")
  set(attach_command ${CMAKE_COMMAND} "-DTOOL=${tool_argument}" -DPLAN=${plan} -DIMAGE=$<TARGET_FILE:${target}>
    -DOUTPUT=${output} -DSTAGING=${CMAKE_CURRENT_BINARY_DIR}/${target}.attach)
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${attach_command} -P ${run} COMMENT "${comment}" VERBATIM)
  if(given_output)
    # The program at OUTPUT is made again where it is missing or older than
    # the image, as when it was deleted, though the image stayed.
    # The step after the link has made it already, most times: then it is
    # left as it is.
    add_custom_command(OUTPUT ${given_output} COMMAND ${attach_command} -DUNLESS_NEWER=YES -P ${run}
      DEPENDS ${target} ${plan} COMMENT "${comment}" VERBATIM)
    add_custom_target(${target}_attached ALL DEPENDS ${given_output})
  endif()
  if(TARGET Bindle::bindle)
    get_target_property(tool_target Bindle::bindle ALIASED_TARGET)
    if(tool_target)
      add_dependencies(${target} ${tool_target})
    endif()
  endif()

  # At the end of the installation, after every install rule of the build
  # (the call is deferred to the end of the top directory), attach again to
  # each installed copy that a strip has bared.
  if(NOT given_output)
    string(CONFIGURE [[
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(installed_name "${installed}" NAME)
  if(installed_name STREQUAL "$<TARGET_FILE_NAME:@target@>" AND NOT IS_SYMLINK "${installed}")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DTOOL=@tool@" "-DPLAN=@plan@" "-DIMAGE=${installed}"
                            "-DOUTPUT=${installed}" "-DSTAGING=@CMAKE_CURRENT_BINARY_DIR@/@target@.install-attach"
                            -DONLY_IF_STRIPPED=YES -P "@run@"
                    RESULT_VARIABLE attach_status)
    if(NOT attach_status EQUAL 0)
      message(FATAL_ERROR "Attaching the data of @target@ to ${installed} again failed")
    endif()
  endif()
endforeach()
]] code @ONLY)
    # The deferred call's arguments are read when it runs, so the code goes
    # into it as a bracket argument, taken as it stands.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL install CODE [==[${code}]==] ALL_COMPONENTS)")
  endif()
endfunction()
