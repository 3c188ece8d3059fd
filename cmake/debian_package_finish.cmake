# Run by cpack after it has made a Debian package (CPACK_POST_BUILD_SCRIPTS):
# finishes it as Debian's own tools would.
#   - The modes that Debian asks for, whatever the umask of the clone and of
#     the build (dh_fixperms does the same): 0755 for folders and for files
#     that anyone may run, 0644 for the others. A clone made under umask 002
#     has its documents group-writable, which the package must not be.
#   - The Installed-Size as dpkg-gencontrol counts it: each file and each
#     link in KiB, rounded up, and 1 KiB for each folder. CPack counts a link
#     at the size of the file it points to, so the links in /usr/bin counted
#     each program twice.
# The package is unpacked with dpkg-deb and packed again: the files' bytes
# and times, and the other control fields, stay as cpack made them.

find_program(dpkg_deb dpkg-deb REQUIRED)
find_program(chmod chmod REQUIRED)
set(compression gzip)  # cpack's own default
if(CPACK_DEBIAN_COMPRESSION_TYPE)
  set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
endif()

# The size in KiB of the tree under ROOT, less its DEBIAN folder.
function(installed_size root out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  set(kib 1)  # the root folder
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    set(entry "${root}/${entry}")
    if(IS_SYMLINK "${entry}")
      math(EXPR kib "${kib} + 1")  # its target's name, well under 1 KiB
    elseif(IS_DIRECTORY "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

# Runs a command; stops with WHAT when it fails.
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} (status ${status})")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(root "${package}.unpacked")
  file(REMOVE_RECURSE "${root}")
  run("dpkg-deb could not unpack ${package}" "${dpkg_deb}" --raw-extract "${package}" "${root}")
  # Links are passed over: chmod -R neither follows nor changes them.
  run("chmod failed in ${root}" "${chmod}" -R u+rw,go-w,go+rX "${root}")

  installed_size("${root}" kib)
  file(READ "${root}/DEBIAN/control" control)
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${kib}\n"
         control "${control}")
  if(NOT control MATCHES "(^|\n)Installed-Size: ${kib}\n")
    message(FATAL_ERROR "No Installed-Size in the control file of ${package}")
  endif()
  file(WRITE "${root}/DEBIAN/control" "${control}")

  run("dpkg-deb could not pack ${package} again"
      "${dpkg_deb}" --root-owner-group -Z${compression} --build "${root}" "${package}")
  file(REMOVE_RECURSE "${root}")
endforeach()
