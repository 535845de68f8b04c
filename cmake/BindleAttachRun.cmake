# Makes a program carry its files: a library of the program image and the
# files, written to OUTPUT as an executable program. Fails unless the tool
# stored exactly the expected members under the expected names.
#   TOOL     the bindle program
#   PLAN     the file setting BINDLE_MEMBER_NAMES and BINDLE_MEMBER_FILES
#   IMAGE    the program image, the first member
#   OUTPUT   the program to write (may be IMAGE itself)
#   STAGING  a directory of this script's own, made anew and removed after
#   ONLY_IF_STRIPPED  when set, IMAGE is an installed copy of the program:
#            it is left alone unless it is an executable image that no longer
#            ends in a library (a strip bared it)
#   UNLESS_NEWER  when set, OUTPUT is left alone where it is newer than
#            IMAGE and PLAN
include(${CMAKE_CURRENT_LIST_DIR}/BindleAttach.cmake)
include(${PLAN})

if(UNLESS_NEWER AND EXISTS ${OUTPUT} AND ${OUTPUT} IS_NEWER_THAN ${IMAGE} AND ${OUTPUT} IS_NEWER_THAN ${PLAN})
  return()
endif()

if(ONLY_IF_STRIPPED)
  file(READ ${IMAGE} magic LIMIT 4 HEX)
  file(SIZE ${IMAGE} size)
  set(tail "")
  if(size GREATER_EQUAL 4)
    math(EXPR last "${size} - 4")
    file(READ ${IMAGE} tail OFFSET ${last} LIMIT 4)
  endif()
  if(NOT magic STREQUAL "7f454c46" OR tail STREQUAL "DATA")
    return()
  endif()
  message(STATUS "Attaching again to the stripped ${IMAGE}")
endif()

# The members are gathered under their member names in the staging
# directory, so that the list file names each by a plain name.
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING})
get_filename_component(image_name ${IMAGE} NAME)
file(CREATE_LINK ${IMAGE} ${STAGING}/${image_name} SYMBOLIC)
set(list "${image_name}\n")
_bindle_stored_name("${image_name}" image_member)
set(expected "DATAFILE library created.\n\rFiles in library are:\n\n\r${image_member}\n\r")
foreach(name file IN ZIP_LISTS BINDLE_MEMBER_NAMES BINDLE_MEMBER_FILES)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "bindle_attach: ${file} does not exist")
  endif()
  file(CREATE_LINK ${file} ${STAGING}/${name} SYMBOLIC)
  string(APPEND list "${name}\n")
  string(APPEND expected "${name}\n\r")
endforeach()
file(WRITE ${STAGING}/members.list "${list}")

# BINDLE_STATUS=1 asks the tool to end with status 1 when its message
# reports a failure; the message is checked as well, for a tool that always
# ends with status 0.
set(ENV{BINDLE_STATUS} 1)
execute_process(
  COMMAND ${TOOL} attached.lib -fmembers.list
  WORKING_DIRECTORY ${STAGING}
  OUTPUT_VARIABLE report
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT report STREQUAL expected OR NOT EXISTS ${STAGING}/attached.lib)
  string(REPLACE "\r" "" report "${report}")
  string(REPLACE "\r" "" expected "${expected}")
  message(FATAL_ERROR "bindle did not store the members as named (exit status ${status}).\nIt said:\n${report}\n"
                      "It should have said:\n${expected}")
endif()

# Into place beside the output first, then over it in one rename.
get_filename_component(output_directory ${OUTPUT} DIRECTORY)
get_filename_component(output_name ${OUTPUT} NAME)
set(next ${output_directory}/.${output_name}.attached)
file(COPY_FILE ${STAGING}/attached.lib ${next})
file(CHMOD ${next} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(RENAME ${next} ${OUTPUT})
file(REMOVE_RECURSE ${STAGING})
