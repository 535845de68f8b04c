# Makes the attached library in the staging directory and puts it in place
# as an executable program. Fails the build unless every member was stored.
#   TOOL     the bindle program
#   STAGING  the directory holding members.list and the members
#   MEMBERS  how many members the library must hold
#   TARGET   the path of the program to write
execute_process(
  COMMAND ${TOOL} attached.lib -fmembers.list
  WORKING_DIRECTORY ${STAGING}
  OUTPUT_VARIABLE report
  RESULT_VARIABLE status)
string(REPLACE "\r" "" report "${report}")
string(REGEX MATCHALL "\n[^\n]+" stored "${report}")
list(LENGTH stored lines)
# The report is a line of success, a heading, a blank line, then a name a line.
math(EXPR stored_count "${lines} - 1")
if(NOT status EQUAL 0 OR NOT EXISTS ${STAGING}/attached.lib OR NOT stored_count EQUAL MEMBERS)
  message(FATAL_ERROR "bindle did not store all ${MEMBERS} members:\n${report}")
endif()
file(CHMOD ${STAGING}/attached.lib PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(RENAME ${STAGING}/attached.lib ${TARGET})
