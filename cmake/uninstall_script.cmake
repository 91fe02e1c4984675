# Run last by the installation (install(CODE) includes it): lib/varn/uninstall,
# a script that removes exactly the files this installation put into the
# prefix, found relative to itself, so that it works after the build folder
# is gone and for a prefix that was moved. It never touches the user's data
# or settings (~/.local/share/varn, ~/.config/varn) nor a database or varn.ini
# kept beside the program: none of them is in its list.
set(root "${CMAKE_INSTALL_PREFIX}/")
set(files)
foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  # the list names the files as they will be, without a staging DESTDIR
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    string(FIND "${f}" "$ENV{DESTDIR}" staged)
    if(staged EQUAL 0)
      string(LENGTH "$ENV{DESTDIR}" n)
      string(SUBSTRING "${f}" ${n} -1 f)
    endif()
  endif()
  string(FIND "${f}" "${root}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "installed outside the prefix ${CMAKE_INSTALL_PREFIX}: ${f}")
  endif()
  string(LENGTH "${root}" n)
  string(SUBSTRING "${f}" ${n} -1 relative)
  list(APPEND files "${relative}")
endforeach()
list(APPEND files "lib/varn/uninstall")
list(REMOVE_DUPLICATES files)
list(JOIN files "\n" listed)
file(WRITE "${VARN_UNINSTALL_OUT}" "#!/bin/sh
# Removes the program varn from the folder it was installed into: the files
# below, then the folder lib/varn when nothing else is left in it. The data
# folder (~/.local/share/varn), the settings (~/.config/varn) and a varn.db
# or varn.ini kept beside the program are not touched.
set -eu
prefix=$(cd \"$(dirname \"$0\")/../..\" && pwd)
while IFS= read -r f; do
  rm -f -- \"$prefix/$f\"
done <<'INSTALLED'
${listed}
INSTALLED
rmdir -- \"$prefix/lib/varn\" 2>/dev/null || true
echo \"varn: removed from $prefix; the data folder ~/.local/share/varn is kept\"
")
file(INSTALL "${VARN_UNINSTALL_OUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/varn"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
