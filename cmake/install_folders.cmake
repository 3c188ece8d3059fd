# Run at the start of an install, before any file is written: adds to the
# install manifest each folder that the install is about to make, so that the
# uninstall can remove it again once it is left empty. A folder that is there
# already is not the install's to remove, except the suite's own folders
# (QZ_OWN_FOLDERS), which an earlier install of the suite made.
#
# In: QZ_INSTALL_FOLDERS and QZ_OWN_FOLDERS, relative to the install prefix.

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
get_filename_component(root "${root}" ABSOLUTE)
set(made "")
foreach(folder IN LISTS QZ_INSTALL_FOLDERS)
  set(path "${root}/${folder}")
  list(FIND QZ_OWN_FOLDERS "${folder}" own)
  if(NOT own EQUAL -1)
    list(APPEND made "${path}")
  endif()
  # The folder and every parent of it that does not exist yet.
  while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    list(APPEND made "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${made})
