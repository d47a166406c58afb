# Run by CPack after it built the packages (CPACK_POST_BUILD_SCRIPTS). CPack's debug package lists
# its files in DEBIAN/md5sums by their paths in CPack's scratch folder, so debsums and lintian
# find none of them; it is rebuilt here with the paths as installed, and with its documentation
# folder pointing at lumivex's (copyright, changelog), as Debian's own debug packages do.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-dbgsym_.*\\.ddeb$")
    continue()
  endif()
  get_filename_component(folder "${package}" DIRECTORY)
  set(tree "${folder}/dbgsym-tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE debug_files RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT debug_files)
  set(sums "")
  foreach(debug_file IN LISTS debug_files)
    file(MD5 "${tree}/${debug_file}" sum)
    string(APPEND sums "${sum}  ${debug_file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK lumivex "${tree}/usr/share/doc/lumivex-dbgsym" SYMBOLIC)
  # Debug files are data, not programs.
  file(GLOB_RECURSE debug_data "${tree}/usr/lib/debug/*.debug")
  foreach(debug_file IN LISTS debug_data)
    file(CHMOD "${debug_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
