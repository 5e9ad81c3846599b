# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): each
# package is unpacked and built again with dpkg-deb, as Debian builds
# packages, so that the same tree gives the same bytes: CPack writes the
# archive members with the modes the builder's umask gives (and unpacking
# as another user applies it too), so files are made 644 (755 where
# executable) and folders 755; dpkg-deb sorts the entries, makes root their
# owner (--root-owner-group) and clamps every time to SOURCE_DATE_EPOCH
# (set in CPACK_PROJECT_CONFIG_FILE).
# For the debug symbols package (vexal-dbgsym, a .ddeb) also: CPack lists
# its files in md5sums by the absolute paths of CPack's staging folder, and
# it has no /usr/share/doc entry. This lists them relative to the root, as
# dpkg does, and, as Debian's own dbgsym packages have it, makes the debug
# files mode 644 and links the documentation folder to the package's own
# (the link is allowed because vexal-dbgsym depends on exactly that
# version of vexal).
foreach(pkg IN LISTS CPACK_PACKAGE_FILES)
  if(NOT pkg MATCHES "\\.d?deb$")
    continue()
  endif()
  set(tree ${pkg}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${pkg} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(pkg MATCHES "-dbgsym_[^/]*\\.ddeb$")
    file(READ ${tree}/DEBIAN/md5sums sums)
    string(REGEX REPLACE "  /[^\n]*-dbgsym/" "  " sums "${sums}")
    file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
    # Debug files are data, not programs.
    file(GLOB_RECURSE debug ${tree}/usr/lib/debug/*.debug)
    file(CHMOD ${debug} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym SYMBOLIC)
  endif()
  execute_process(COMMAND find ${tree} -type d -exec chmod 0755 {} +
                  COMMAND find ${tree} -type f -perm -u+x -exec chmod 0755 {} +
                  COMMAND find ${tree} -type f ! -perm -u+x -exec chmod 0644 {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${pkg}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
