cmake_minimum_required(VERSION 3.21)
# Checks the reader library and a program built on it:
# - no name that the program-side objects (FOREIGN: start-up, console,
#   keyboard, terminal, fatal signals, console services, scanner) or the
#   writer's objects (WRITER: the layout of new libraries, temporary files,
#   signal cleanup) define is in it, defined or called;
# - of every kind of global symbol it defines (text, data, read-only data,
#   bss, weak, unique, common, indirect...), each is one of the calls that
#   the public HEADERS mark BINDLE_API, or lives in the namespace
#   bindle_internal (or is a compiler's hidden helper of its own), so that
#   no name of it meets a name of the program that links it; the shared
#   library shows the marked calls alone;
# - every marked call is defined (and, in the shared library, shown), and
#   no other name of it begins with lib_;
# - it needs nothing of the C++ run-time, so that a C program links it
#   with the C library alone;
# - a program reading one member has text + data + bss under SIZE_LIMIT
#   bytes (0: not checked).
# Called with NM, OBJDUMP (for a DLL), SIZE, SIZE_LIMIT, LIBRARY, PROGRAM,
# FOREIGN, WRITER and HEADERS set.
set(faults "")

# The names a set of objects defines, and the names it defines or uses.
function(defined_names objects out)
  execute_process(COMMAND ${NM} --defined-only -g ${objects} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]* [A-Za-z] [^\n]+" lines "${listing}")
  list(TRANSFORM lines REPLACE ".* [A-Za-z] " "")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " [A-Za-z] [^\n]+" reader_names "${symbols}")
list(TRANSFORM reader_names REPLACE "^ [A-Za-z] " "")
foreach(part FOREIGN WRITER)
  defined_names("${${part}}" other_names)
  list(LENGTH other_names other_count)
  if(other_count LESS 5)
    string(APPEND faults "only ${other_count} names found in the ${part} objects: is ${part} right?\n")
  endif()
  foreach(name IN LISTS other_names)
    # i386's position-independent code gives every object the compiler's
    # own helpers, each in a group of its own that the linker keeps once;
    # mingw-w64 gives every object that reads a variable of another its own
    # pointer to it (.refptr.NAME): names of the compiler's, not code.
    if(name MATCHES "^__x86\\.get_pc_thunk\\." OR name MATCHES "^\\.refptr\\.")
      continue()
    endif()
    if(name IN_LIST reader_names)
      string(APPEND faults "code that is not the reader's (${part}): ${name}\n")
    endif()
  endforeach()
endforeach()

# The public calls: every declaration marked BINDLE_API.
set(public_names "")
foreach(header IN LISTS HEADERS)
  file(READ ${header} text)
  string(REGEX MATCHALL "BINDLE_API[^;(]*[ *](lib_[a-z_]+) *\\(" declarations "${text}")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".*[ *](lib_[a-z_]+) *\\($" "\\1" name "${declaration}")
    list(APPEND public_names ${name})
  endforeach()
endforeach()
list(LENGTH public_names public_count)
if(public_count LESS 10)
  string(APPEND faults "only ${public_count} calls marked BINDLE_API in ${HEADERS}\n")
endif()

# Every global symbol the library defines, of any kind; of a DLL, what it
# exports (its export table, listed as kind X).
if(LIBRARY MATCHES "\\.dll$")
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE exports COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${exports}")
  string(REGEX REPLACE "\n?[ \t]*\\[ *[0-9]+\\] ([^\n]+)" "\n0 X \\1" shown "${table}")
elseif(LIBRARY MATCHES "\\.so")
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE shown COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND ${NM} -g --defined-only ${LIBRARY} OUTPUT_VARIABLE shown COMMAND_ERROR_IS_FATAL ANY)
endif()
string(REGEX MATCHALL "[^\n]* [A-Za-z] [^\n]+" lines "${shown}")
set(defined "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* ([A-Za-z]) ([^ ]+)$" "\\1;\\2" kind_and_name "${line}")
  list(GET kind_and_name 0 kind)
  list(GET kind_and_name 1 name)
  list(APPEND defined ${name})
  if(name IN_LIST public_names)
    continue()
  endif()
  # The namespace's names, and the helpers a compiler or sanitizer adds:
  # i386's program counter thunks, AddressSanitizer's indicators of the
  # namespace's variables, mingw-w64's pointers to them (.refptr.NAME).
  if(NOT LIBRARY MATCHES "\\.(so|dll)" AND (name MATCHES "^(\\.refptr\\.)?_Z[A-Z]*N[KVr]*15bindle_internal" OR
                                      name MATCHES "^__x86\\.get_pc_thunk\\." OR
                                      name MATCHES "^__odr_asan[._]_Z[A-Z]*N[KVr]*15bindle_internal"))
    continue()
  endif()
  string(APPEND faults "shown to its users (${kind}): ${name}\n")
endforeach()
# The lib_ prefix is the public calls' alone: no global name of the
# library's own, in whatever namespace or kind of symbol, carries it (the
# static inline helpers of the format's header, which a build without
# optimisation keeps as local symbols, are the header's, not the library's).
string(REGEX MATCHALL "[0-9 ]lib_[a-z0-9_]+" prefixed "${shown}")
list(TRANSFORM prefixed REPLACE "^[0-9 ]" "")
list(REMOVE_DUPLICATES prefixed)
foreach(name IN LISTS prefixed)
  if(NOT name IN_LIST public_names)
    string(APPEND faults "a name of the library's own with the public calls' prefix: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS public_names)
  if(NOT name IN_LIST defined)
    string(APPEND faults "a call marked BINDLE_API that the library does not show: ${name}\n")
  endif()
endforeach()

# A C program links the reader with the C library alone: the reader needs
# nothing of the C++ run-time (guards of local statics, new and delete, the
# standard library, exceptions).
if(LIBRARY MATCHES "\\.dll$")
  # A DLL names the DLLs it needs: the system's alone.
  string(REGEX MATCHALL "DLL Name: [^\n]+" needed_dlls "${exports}")
  foreach(dll IN LISTS needed_dlls)
    if(NOT dll MATCHES "DLL Name: (KERNEL32|USER32|ADVAPI32|SHELL32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
      string(APPEND faults "needs a DLL beside the system's: ${dll}\n")
    endif()
  endforeach()
endif()
execute_process(COMMAND ${NM} -u ${LIBRARY} OUTPUT_VARIABLE needed COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "U (__cxa_|__gxx_|_Zn[wa]|_Zd[la]|_ZSt|_ZNSt|_ZNKSt|_Unwind_)[^\n]*" runtime "${needed}")
list(REMOVE_DUPLICATES runtime)
foreach(name IN LISTS runtime)
  string(APPEND faults "needs the C++ run-time: ${name}\n")
endforeach()

execute_process(COMMAND ${SIZE} ${PROGRAM} OUTPUT_VARIABLE sizes COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\n *([0-9]+)[ \t]+([0-9]+)[ \t]+([0-9]+)" row "${sizes}")
math(EXPR total "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2} + ${CMAKE_MATCH_3}")
message(STATUS "A program reading one member: ${total} bytes (text ${CMAKE_MATCH_1}, data ${CMAKE_MATCH_2}, bss ${CMAKE_MATCH_3})")
if(SIZE_LIMIT GREATER 0 AND total GREATER_EQUAL SIZE_LIMIT)
  string(APPEND faults "a program reading one member holds ${total} bytes, not under ${SIZE_LIMIT}\n")
endif()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
