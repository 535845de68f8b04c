# bindle_attach(<target> FILES <file>... [OUTPUT <path>])
#
# Turns the executable built for <target> into a self-contained program: a
# library whose first member is the program image and whose other members
# are the named files, in this order. The program still runs, since the
# system loads only its image, and it can read its files back by name from
# its own executable with the reader (lib_open_read_only on its own path).
#
# The tool is the bindle target of this build, Bindle::bindle from
# find_package(Bindle), or the program BINDLE_EXECUTABLE names (found on the
# PATH by default). The members are named by the files' base names and extensions (at most 8
# and 4 characters). The result replaces the target's file, or is written to
# OUTPUT and the target's file stays the bare image. It is made again each
# time the target is linked.
function(bindle_attach target)
  cmake_parse_arguments(PARSE_ARGV 1 attach "" "OUTPUT" "FILES")
  if(NOT attach_FILES)
    message(FATAL_ERROR "bindle_attach(${target}): name at least one file with FILES")
  endif()
  if(TARGET bindle)
    set(tool $<TARGET_FILE:bindle>)
  elseif(TARGET Bindle::bindle)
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
  if(attach_OUTPUT)
    set(output ${attach_OUTPUT})
  else()
    set(output $<TARGET_FILE:${target}>)
  endif()

  # The members are gathered under short names in a staging directory, so
  # that the list file names each with a short relative path.
  set(staging ${CMAKE_CURRENT_BINARY_DIR}/${target}.attach)
  set(names $<TARGET_FILE_NAME:${target}>)
  set(links COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${staging}/$<TARGET_FILE_NAME:${target}>)
  foreach(file IN LISTS attach_FILES)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${file} NAME)
    string(APPEND names "\n${name}")
    list(APPEND links COMMAND ${CMAKE_COMMAND} -E create_symlink ${path} ${staging}/${name})
    # A changed member links the program again, which attaches anew.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${path})
  endforeach()
  file(GENERATE OUTPUT ${staging}.list CONTENT "${names}\n")

  list(LENGTH attach_FILES file_count)
  math(EXPR member_count "${file_count} + 1")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}
    ${links}
    COMMAND ${CMAKE_COMMAND} -E copy ${staging}.list ${staging}/members.list
    COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} -DSTAGING=${staging} -DMEMBERS=${member_count} -DTARGET=${output}
            -P ${_bindle_attach_directory}/BindleAttachRun.cmake
    COMMENT "Attaching ${attach_FILES} to ${target}"
    VERBATIM)
  if(TARGET bindle)
    add_dependencies(${target} bindle)
  endif()
endfunction()

set(_bindle_attach_directory ${CMAKE_CURRENT_LIST_DIR})
