# Removes what an install wrote, as its manifest lists it: every file and
# link, then every folder that the install made (deepest first), each only
# when it is left empty. What is gone already is passed over.
#
#   cmake -DMANIFEST=B/install_manifest.txt -P uninstall.cmake

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing, so nothing was "
                      "installed from this build folder.")
endif()
file(STRINGS "${MANIFEST}" entries)

set(folders "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    list(APPEND folders "${entry}")
  elseif(EXISTS "${entry}" OR IS_SYMLINK "${entry}")
    message(STATUS "Removing ${entry}")
    file(REMOVE "${entry}")
    if(EXISTS "${entry}" OR IS_SYMLINK "${entry}")
      message(FATAL_ERROR "Could not remove ${entry}")
    endif()
  endif()
endforeach()

# A folder's path is longer than its parent's: the longest go first.
set(keyed "")
foreach(folder IN LISTS folders)
  string(LENGTH "${folder}" length)
  math(EXPR key "100000 + ${length}")  # fixed width, to sort as text
  list(APPEND keyed "${key}|${folder}")
endforeach()
list(SORT keyed ORDER DESCENDING)
foreach(item IN LISTS keyed)
  string(REGEX REPLACE "^[0-9]+\\|" "" folder "${item}")
  # rmdir removes a folder only when it is empty.
  execute_process(COMMAND rmdir -- "${folder}" RESULT_VARIABLE kept OUTPUT_QUIET ERROR_QUIET)
  if(kept)
    message(STATUS "Keeping ${folder}: it holds other files")
  else()
    message(STATUS "Removed ${folder}")
  endif()
endforeach()
