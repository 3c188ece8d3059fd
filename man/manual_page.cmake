# Makes the manual page of one program with help2man, from its --help and
# --version, and a copy compressed for the install.
#
# In: PROGRAM (the built program), EMULATOR (what runs it in a cross build,
# its words with commas between; empty in a native build), OTHERS (the other
# programs, commas between), TOOLS (the pages of other tools that the page
# points to beside less, commas between, maybe none), INCLUDES (help2man
# include files, commas between), HELP2MAN, GZIP, WORK (a folder for the
# steps), PAGE (the page to write).
#
# The help names the suite folder where the program runs, here the build
# folder's. The page names it SUITE instead, and its FILES section says where
# SUITE is once installed.

get_filename_component(name "${PROGRAM}" NAME)
get_filename_component(suite "${PROGRAM}" DIRECTORY)
get_filename_component(suite "${suite}" REALPATH)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

string(REPLACE "," ";" emulator "${EMULATOR}")
foreach(option help version)
  execute_process(COMMAND ${emulator} "${PROGRAM}" --${option}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} --${option} ended with status ${status}")
  endif()
  set(${option} "${text}")
endforeach()

string(FIND "${help}" "${suite}" at)
if(at EQUAL -1)
  message(WARNING "${name} --help does not name its suite folder ${suite}:\n${help}")
endif()
string(REPLACE "${suite}" "@SUITE@" help "${help}")
string(REGEX REPLACE "'@SUITE@([^' ]*)'" "@SUITE@\\1" help "${help}")  # no longer needs quotes
file(WRITE "${WORK}/help.txt" "${help}")
file(WRITE "${WORK}/version.txt" "${version}")

# help2man runs the program it is given: a stand-in that answers with the
# texts above, under the program's own name. It is run from WORK by a path
# without blanks, since help2man passes the path to a shell.
file(WRITE "${WORK}/stand-in/${name}" "#!/bin/sh
case \"$1\" in
  --help) cat ../help.txt ;;
  --version) cat ../version.txt ;;
  *) exit 1 ;;
esac
")
file(CHMOD "${WORK}/stand-in/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(see "[SEE ALSO]\n")
string(REPLACE "," ";" others "${OTHERS}")
foreach(other IN LISTS others)
  string(APPEND see ".BR ${other} (1),\n")
endforeach()
set(tools less)
if(TOOLS)
  string(REPLACE "," ";" more "${TOOLS}")
  list(APPEND tools ${more})
endif()
list(LENGTH tools count)
set(n 0)
foreach(tool IN LISTS tools)
  math(EXPR n "${n} + 1")
  if(n EQUAL count)
    string(APPEND see ".BR ${tool} (1).\n")
  else()
    string(APPEND see ".BR ${tool} (1),\n")
  endif()
endforeach()
file(WRITE "${WORK}/see_also.h2m" "${see}")

set(includes "")
string(REPLACE "," ";" INCLUDES "${INCLUDES}")
foreach(include IN LISTS INCLUDES)
  list(APPEND includes "--include=${include}")
endforeach()
list(APPEND includes "--include=${WORK}/see_also.h2m")

execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 ${includes} --output=../page.1 ./${name}
  WORKING_DIRECTORY "${WORK}/stand-in"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${name} (status ${status})")
endif()
file(READ "${WORK}/page.1" page)

# The exit statuses are a section of their own, not a part of the options.
string(FIND "${page}" ".SS \"Exit status:\"\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "No \"Exit status:\" in the page of ${name}:\n${page}")
endif()
string(REPLACE ".SS \"Exit status:\"\n" ".SH \"EXIT STATUS\"\n" page "${page}")
string(REPLACE "@SUITE@" "\\fISUITE\\fR" page "${page}")

file(WRITE "${PAGE}" "${page}")
execute_process(COMMAND "${GZIP}" -9 -n -c "${PAGE}" OUTPUT_FILE "${PAGE}.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${PAGE}")
endif()
