# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's debug symbols package (vexal-dbgsym, a .ddeb) lists its files in
# md5sums by the absolute paths of CPack's staging folder, and it has no
# /usr/share/doc entry. This lists them relative to the root, as dpkg does,
# and, as Debian's own dbgsym packages have it, makes the debug files mode
# 644 and the folders 755, and links the documentation folder to the package's own (the link is allowed because vexal-dbgsym depends on
# exactly that version of vexal).
foreach(ddeb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT ddeb MATCHES "-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(tree ${ddeb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${ddeb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/md5sums sums)
  string(REGEX REPLACE "  /[^\n]*-dbgsym/" "  " sums "${sums}")
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  # Debug files are data, not programs.
  file(GLOB_RECURSE debug ${tree}/usr/lib/debug/*.debug)
  file(CHMOD ${debug} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym SYMBOLIC)
  # Folders 755 whatever the builder's umask (CPack stages this package's
  # folders, and the doc folder above is made, with the umask: 775 under
  # umask 002).
  execute_process(COMMAND find ${tree} -type d -exec chmod 0755 {} + COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${ddeb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
