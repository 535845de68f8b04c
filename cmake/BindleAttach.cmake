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
# fault is reported, each with its file, in the one configure step, and so is
# a program file name that the library cannot hold.
#
# DIRECTORY attaches every file under <dir> (relative to the current source
# directory), in every subdirectory, hidden files too, in the byte order of
# their paths; symbolic links to files are read through, symbolic links to
# directories are not followed, FIFOs, sockets and devices are left out, and
# so is the build tree when it lies inside <dir>. Their member names are
# chosen here: eight characters from a hash of the file's path relative to
# <dir>, followed by the file's own extension where it is a full stop and at
# most 3 letters, digits, '_', '+' or '-' ("textures/hero.png" becomes
# something like "q3f0k2nd.png"). A name depends on its own path alone, so it
# stays when other files come or go; the rare name that is already taken (by
# a FILES member, the program, or a path earlier in byte order, letter case
# aside) is hashed again with a count until it is free. A file added under
# <dir>, changed or removed attaches again at the next build, since the
# configure step runs again when the set of files changes.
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
# The tool is Bindle::bindle: this tree's own when BINDLE is part of the
# build (add_subdirectory, FetchContent), the installed one after
# find_package(Bindle), or else the program BINDLE_EXECUTABLE names (found
# on the PATH by default). The result replaces the target's file, or is
# written to OUTPUT and the target's file stays the bare image. It is made
# again each time the target is linked; a changed file links it again.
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

# The files under DIR as paths relative to it, in byte order, and the paths
# that cannot be attached (FAULTS: a list of "path|why" texts, no ';' in
# the why). The set of
# files is checked again at each build, which configures again when it
# changes.
function(_bindle_directory_files dir out_files out_faults)
  # Symbolic links to directories are listed, not followed, whatever the
  # calling project's policies say.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0009 NEW)
  file(GLOB_RECURSE found LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*")
  cmake_policy(POP)
  list(SORT found)

  # FIFOs, sockets and devices are not files to carry: one find lists them
  # all, on the systems that have them.
  set(special "")
  if(CMAKE_HOST_UNIX)
    execute_process(COMMAND find "${dir}" "(" -type p -o -type s -o -type b -o -type c ")" -print
                    OUTPUT_VARIABLE special ERROR_QUIET RESULT_VARIABLE find_status)
    string(REPLACE "\n" ";" special "${special}")
  endif()

  # The build tree, where it lies inside DIR, is the build's and not data.
  file(RELATIVE_PATH build_tree "${dir}" "${CMAKE_BINARY_DIR}")
  if(build_tree MATCHES "^\\.\\./|^\\.\\.$|^/|^.:" OR build_tree STREQUAL "")
    set(build_tree "")
  else()
    string(APPEND build_tree "/")
  endif()
  string(LENGTH "${build_tree}" build_tree_length)

  set(files "")
  set(faults "")
  foreach(path IN LISTS found)
    set(file "${dir}/${path}")
    if(build_tree_length GREATER 0)
      string(SUBSTRING "${path}" 0 ${build_tree_length} start)
      if(start STREQUAL build_tree)
        continue()
      endif()
    endif()
    # Paths CMake cannot carry: the build's own check of the set of files
    # writes each into a quoted argument, which a '"' ends and a "${" turns
    # into a variable; lists join at an unmatched '[' or ']' and split at
    # ';', and a '\' is read as '/', so that such a path comes back as one
    # of another file, which does not exist.
    string(REGEX REPLACE "\\[[^][]*\\]" "" unbracketed "${path}")
    if(path MATCHES "\"|\\$[A-Za-z]*{")
      list(APPEND faults "${file}|holds '${CMAKE_MATCH_0}', which CMake cannot carry in the build's check of the \
files: rename the file")
    elseif(unbracketed MATCHES "[][]")
      list(APPEND faults "${file}|holds an unmatched '[' or ']', which CMake cannot carry in a list: rename the file")
    elseif(IS_SYMLINK "${file}" AND NOT EXISTS "${file}")
      list(APPEND faults "${file}|is a symbolic link to nothing")
    elseif(NOT EXISTS "${file}")
      list(APPEND faults "${file}|is not there: CMake reads the name of a file that holds a backslash or a \
semicolon as another path: rename that file")
    elseif(IS_DIRECTORY "${file}")
      # a symbolic link to a directory, not followed
    elseif(NOT "${file}" IN_LIST special)
      list(APPEND files "${path}")
    endif()
  endforeach()
  set(${out_files} "${files}" PARENT_SCOPE)
  set(${out_faults} "${faults}" PARENT_SCOPE)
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
  if(TARGET Bindle::bindle)
    set(tool $<TARGET_FILE:Bindle::bindle>)
  else()
    if(NOT BINDLE_EXECUTABLE)
      find_program(BINDLE_EXECUTABLE bindle)
    endif()
    if(NOT BINDLE_EXECUTABLE)
      message(FATAL_ERROR "bindle_attach(${target}): the bindle tool is not known; find_package(Bindle) "
                          "first, or set BINDLE_EXECUTABLE")
    endif()
    set(tool ${BINDLE_EXECUTABLE})
  endif()

  # Every fault is reported before the configure step ends (SEND_ERROR), so
  # that one round shows them all; nothing is attached then.
  set(failed NO)

  # The program's own member is named after its file, cut as the tool cuts;
  # the list file that names it takes at most 79 characters.
  get_target_property(program_name ${target} OUTPUT_NAME)
  if(NOT program_name)
    set(program_name ${target})
  endif()
  set(program_file "${program_name}${CMAKE_EXECUTABLE_SUFFIX}")
  _bindle_stored_name("${program_file}" program_member)
  if(NOT program_file MATCHES "\\$<")
    _bindle_name_fault("${program_member}" fault)
    string(LENGTH "${program_file}" program_file_length)
    if(NOT fault AND program_file_length GREATER 79)
      set(fault "is longer than 79 characters")
    endif()
    if(fault)
      message(SEND_ERROR "bindle_attach(${target}): the program's file name \"${program_file}\" ${fault}, so the "
                         "library cannot hold the program under it; give ${target} another OUTPUT_NAME")
      set(failed YES)
    endif()
  endif()
  string(TOLOWER "${program_member}" lower)
  set("_bindle_taken_${lower}" YES)

  # Each file with its member name: the name after AS, or the file's own.
  set(names "")
  set(paths "")
  set(sources "")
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
    elseif(name STREQUAL program_member)
      message(SEND_ERROR "bindle_attach(${target}): ${file} would be the member \"${name}\", the name of the "
                         "program's own member; give it another name with AS <name>")
      set(failed YES)
    endif()

    get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND names "${name}")
    list(APPEND paths "${path}")
    list(APPEND sources "${file}")
    string(TOLOWER "${name}" lower)
    set("_bindle_taken_${lower}" YES)
  endwhile()

  # The files under DIRECTORY, under names chosen here, after the FILES
  # members and the program's, which keep theirs.
  set(tree_paths "")
  set(tree_members "")
  if(DEFINED attach_DIRECTORY)
    get_filename_component(directory "${attach_DIRECTORY}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(DEFINED attach_DIRECTORY AND NOT IS_DIRECTORY "${directory}")
    message(SEND_ERROR "bindle_attach(${target}): DIRECTORY ${attach_DIRECTORY} is not a directory")
    set(failed YES)
  elseif(DEFINED attach_DIRECTORY)
    _bindle_directory_files("${directory}" tree_paths tree_faults)
    foreach(tree_fault IN LISTS tree_faults)
      string(FIND "${tree_fault}" "|" bar REVERSE)
      string(SUBSTRING "${tree_fault}" 0 ${bar} file)
      math(EXPR bar "${bar} + 1")
      string(SUBSTRING "${tree_fault}" ${bar} -1 why)
      message(SEND_ERROR "bindle_attach(${target}): the file ${file} ${why}")
      set(failed YES)
    endforeach()
    foreach(tree_path IN LISTS tree_paths)
      _bindle_generated_name("${tree_path}" name)
      string(TOLOWER "${name}" lower)
      set("_bindle_taken_${lower}" YES)
      list(APPEND tree_members "${name}")
      list(APPEND names "${name}")
      list(APPEND paths "${directory}/${tree_path}")
    endforeach()
  endif()
  if(failed)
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

  if(DEFINED attach_MANIFEST)
    set(include_directory ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    get_filename_component(header "${attach_MANIFEST}" ABSOLUTE BASE_DIR ${include_directory})
    string(FIND "${header}" "${include_directory}/" inside)
    if(NOT inside EQUAL 0)
      get_filename_component(include_directory "${header}" DIRECTORY)
    endif()
    _bindle_write_manifest("${header}" "${target}" "${tree_paths}" "${tree_members}")
    target_include_directories(${target} PRIVATE "${include_directory}")
  endif()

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
  if(attach_OUTPUT)
    get_filename_component(output "${attach_OUTPUT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  else()
    set(output $<TARGET_FILE:${target}>)
  endif()
  # A tool built for another system runs through the build's emulator (wine
  # for Windows).
  set(tool_emulator "")
  if(TARGET Bindle::bindle AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(tool_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  list(LENGTH names member_count)
  if(tree_paths)
    set(comment "Attaching ${member_count} files to ${target}")
  else()
    set(comment "Attaching ${names} to ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} "-DTOOL_EMULATOR=${tool_emulator}" -DPLAN=${plan} -DIMAGE=$<TARGET_FILE:${target}> -DOUTPUT=${output}
            -DSTAGING=${CMAKE_CURRENT_BINARY_DIR}/${target}.attach -P ${run}
    COMMENT "${comment}"
    VERBATIM)
  if(TARGET Bindle::bindle)
    get_target_property(tool_target Bindle::bindle ALIASED_TARGET)
    if(tool_target)
      add_dependencies(${target} ${tool_target})
    endif()
  endif()

  # At the end of the installation, after every install rule of the build
  # (the call is deferred to the end of the top directory), attach again to
  # each installed copy that a strip has bared.
  if(NOT attach_OUTPUT)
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
