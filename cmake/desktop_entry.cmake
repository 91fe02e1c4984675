# Run by the installation (install(CODE) includes it): the desktop entry,
# made from VARN_DESKTOP_IN into VARN_DESKTOP_OUT, names the installed program
# by its path. The path is one argument of Exec, quoted as desktop entries
# quote: in double quotes, with '"', '`', '$' and '\' escaped by a '\'; then,
# as in every string value of the file, each '\' written twice, and '%'
# (which starts a field code) written twice.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/varn")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
set(exec "\"${exec}\"")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(VARN_EXEC "${exec}")
configure_file("${VARN_DESKTOP_IN}" "${VARN_DESKTOP_OUT}" @ONLY)
file(INSTALL "${VARN_DESKTOP_OUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
