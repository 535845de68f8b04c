# bindle_attach(<target> FILES <file> [AS <name>] [<file> [AS <name>]]...
#               [OUTPUT <path>])
#
# Turns the executable built for <target> into a self-contained program: a
# library whose first member is the program image and whose other members
# are the named files, in this order. The program still runs, since the
# system loads only its image, and it can read its files back by name from
# its own executable with the reader (lib_open_read_only on its own path).
#
#   bindle_attach(game FILES
#     title.txt                                  # the member title.txt
#     assets/background_music.txt AS music.txt   # the member music.txt
#     assets/level.dat                           # the member level.dat
#     more/level.dat AS level2.dat)              # the member level2.dat
#
# Member names. A member is named by its file's name without the directory.
# A library holds a name of at most 8 characters before its last full stop
# and at most 4 from that full stop on (the tool cuts longer parts when it
# stores a file), made of the characters '%' to '~' other than ',', ';', '/'
# and '\'. Where a file's own name is not such a name as it is (too long,
# holding a space or another of those characters), or where two files, or a
# file and the program, would get one name, the configure step stops and
# names them: give the file its member name with AS <name>, which must be
# such a name itself. (A file whose name is AS is written ./AS.)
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

function(bindle_attach target)
  cmake_parse_arguments(PARSE_ARGV 1 attach "" "OUTPUT" "FILES")
  if(attach_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "bindle_attach(${target}): unknown arguments: ${attach_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT attach_FILES)
    message(FATAL_ERROR "bindle_attach(${target}): name at least one file with FILES")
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

  # The program's own member is named after its file, cut as the tool cuts.
  get_target_property(program_name ${target} OUTPUT_NAME)
  if(NOT program_name)
    set(program_name ${target})
  endif()
  _bindle_stored_name("${program_name}${CMAKE_EXECUTABLE_SUFFIX}" program_member)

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
    if(fault AND given)
      message(FATAL_ERROR "bindle_attach(${target}): the member name \"${name}\" given to ${file} ${fault}")
    elseif(fault)
      message(FATAL_ERROR "bindle_attach(${target}): the name of ${file}, \"${name}\", ${fault}; "
                          "give the file its member name with ${file} AS <name>")
    endif()
    list(FIND names "${name}" earlier)
    if(NOT earlier EQUAL -1)
      list(GET sources ${earlier} other)
      message(FATAL_ERROR "bindle_attach(${target}): ${other} and ${file} would both be the member \"${name}\"; "
                          "give one of them another name with AS <name>")
    endif()
    if(name STREQUAL program_member)
      message(FATAL_ERROR "bindle_attach(${target}): ${file} would be the member \"${name}\", the name of the "
                          "program's own member; give it another name with AS <name>")
    endif()

    get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND names "${name}")
    list(APPEND paths "${path}")
    list(APPEND sources "${file}")
    # A changed member links the program again, which attaches anew.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${path})
  endwhile()

  # The plan names the members and their files, as the attaching script
  # reads them. It is written only when it changes, and then links the
  # program again too.
  set(plan ${CMAKE_CURRENT_BINARY_DIR}/${target}.attach.cmake)
  set(content "set(BINDLE_MEMBER_NAMES [==[${names}]==])\nset(BINDLE_MEMBER_FILES [==[${paths}]==])\n")
  set(old "")
  if(EXISTS ${plan})
    file(READ ${plan} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${plan} "${content}")
  endif()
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
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} "-DTOOL_EMULATOR=${tool_emulator}" -DPLAN=${plan} -DIMAGE=$<TARGET_FILE:${target}> -DOUTPUT=${output}
            -DSTAGING=${CMAKE_CURRENT_BINARY_DIR}/${target}.attach -P ${run}
    COMMENT "Attaching ${names} to ${target}"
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
