# Run by cpack once it has made the .deb: adds the Built-Using field, for
# which CPack has no variable, and packs the .deb again with dpkg-deb, which
# also takes its file times from SOURCE_DATE_EPOCH (no later than it).
foreach(ziri_package IN LISTS CPACK_PACKAGE_FILES)
  set(ziri_root ${ziri_package}.root)
  file(REMOVE_RECURSE ${ziri_root})
  execute_process(COMMAND dpkg-deb --raw-extract ${ziri_package} ${ziri_root}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${ziri_root}/DEBIAN/control ziri_control)
  string(STRIP "${ziri_control}" ziri_control)
  file(WRITE ${ziri_root}/DEBIAN/control
       "${ziri_control}\nBuilt-Using: ${CPACK_ZIRI_BUILT_USING}\n")
  execute_process(
    COMMAND dpkg-deb --root-owner-group --build ${ziri_root} ${ziri_package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${ziri_root})
endforeach()
