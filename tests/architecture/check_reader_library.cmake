cmake_minimum_required(VERSION 3.21)
# Checks the reader library and a program built on it:
# - no name that the program-side objects (FOREIGN: start-up, console,
#   keyboard, terminal, fatal signals, console services, scanner) define is
#   in it, defined or called;
# - the names it shows (global and defined) are the reader's lib_* calls;
# - a program reading one member has text + data + bss under SIZE_LIMIT
#   bytes (0: not checked).
# Called with NM, SIZE, SIZE_LIMIT, LIBRARY, PROGRAM and FOREIGN set.
execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
set(faults "")
execute_process(COMMAND ${NM} --defined-only -g ${FOREIGN} OUTPUT_VARIABLE foreign COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " [A-Z] [^\n]+" foreign_names "${foreign}")
string(REGEX MATCHALL " [A-Za-z] [^\n]+" reader_names "${symbols}")
list(TRANSFORM foreign_names REPLACE "^ [A-Z] " "")
list(TRANSFORM reader_names REPLACE "^ [A-Za-z] " "")
list(LENGTH foreign_names foreign_count)
if(foreign_count LESS 20)
  string(APPEND faults "only ${foreign_count} names found in the program-side objects: is FOREIGN right?\n")
endif()
foreach(name IN LISTS foreign_names)
  # mingw-w64 gives every object that reads a variable of another its own
  # pointer to it (.refptr.NAME): a name of the compiler's, not code.
  if(name MATCHES "^\\.refptr\\.")
    continue()
  endif()
  if(name IN_LIST reader_names)
    string(APPEND faults "code that is not the reader's: ${name}\n")
  endif()
endforeach()

if(LIBRARY MATCHES "\\.so")
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE shown COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND ${NM} -g --defined-only ${LIBRARY} OUTPUT_VARIABLE shown COMMAND_ERROR_IS_FATAL ANY)
endif()
string(REGEX MATCHALL "[^\n]* [A-Z] [^\n]+" lines "${shown}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".* [A-Z] " "" name "${line}")
  if(NOT name MATCHES "^lib_")
    string(APPEND faults "shown to its users: ${name}\n")
  endif()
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
