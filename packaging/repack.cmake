# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# Run by cpack once it has made a package, for what CPack cannot do itself:
# the directories get mode 0755 whatever the packager's umask (CPack makes
# them under it), the .tar.gz gets the owner root that the .deb has instead
# of the packager, and the .deb gets the Built-Using field, for which CPack
# has no variable. Each package is unpacked and packed again by a tool that
# sorts the files and takes their times from SOURCE_DATE_EPOCH (no later
# than it): dpkg-deb, GNU tar and gzip -n.
set(ziri_tar_times)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ziri_tar_times --mtime=@$ENV{SOURCE_DATE_EPOCH} --clamp-mtime)
endif()
find_program(ZIRI_DPKG_DEB dpkg-deb)
foreach(ziri_package IN LISTS CPACK_PACKAGE_FILES)
  if(ziri_package MATCHES "\\.deb$" AND NOT ZIRI_DPKG_DEB)
    message(STATUS "No dpkg-deb: ${ziri_package} stays as CPack made it")
    continue()
  endif()
  set(ziri_root ${ziri_package}.root)
  file(REMOVE_RECURSE ${ziri_root})
  file(MAKE_DIRECTORY ${ziri_root})
  if(ziri_package MATCHES "\\.deb$")
    execute_process(
      COMMAND ${ZIRI_DPKG_DEB} --raw-extract ${ziri_package} ${ziri_root}
      COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(COMMAND tar -xpzf ${ziri_package} -C ${ziri_root}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(CHMOD_RECURSE ${ziri_root} DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  if(ziri_package MATCHES "\\.deb$")
    if(CPACK_ZIRI_BUILT_USING)
      file(READ ${ziri_root}/DEBIAN/control ziri_control)
      string(STRIP "${ziri_control}" ziri_control)
      file(WRITE ${ziri_root}/DEBIAN/control
           "${ziri_control}\nBuilt-Using: ${CPACK_ZIRI_BUILT_USING}\n")
    endif()
    execute_process(
      COMMAND ${ZIRI_DPKG_DEB} --root-owner-group --build ${ziri_root}
              ${ziri_package}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  else()
    file(GLOB ziri_top RELATIVE ${ziri_root} ${ziri_root}/*)
    execute_process(
      COMMAND tar --sort=name --owner=root:0 --group=root:0 ${ziri_tar_times}
              -cf - -C ${ziri_root} ${ziri_top}
      COMMAND gzip -9n
      OUTPUT_FILE ${ziri_package} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${ziri_root})
endforeach()
