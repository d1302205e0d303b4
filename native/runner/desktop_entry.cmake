# Run by `cmake --install`: writes the desktop entry VOLMERA_DESKTOP_ENTRY from
# VOLMERA_DESKTOP_TEMPLATE with the launcher's absolute path VOLMERA_LAUNCHER in its Exec key,
# which only then is known (the prefix may be given to `cmake --install`). The path is quoted and
# escaped by the desktop entry's rules, so that a prefix holding blanks or quotes still starts it.
set(exec "${VOLMERA_LAUNCHER}")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
string(REPLACE "\"" "\\\\\"" exec "${exec}")
string(REPLACE "`" "\\\\`" exec "${exec}")
string(REPLACE "$" "\\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(VOLMERA_DESKTOP_EXEC "\"${exec}\"")
configure_file("${VOLMERA_DESKTOP_TEMPLATE}" "${VOLMERA_DESKTOP_ENTRY}" @ONLY)
