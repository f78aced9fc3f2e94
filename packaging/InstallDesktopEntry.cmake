# Writes the desktop entry at install time, with the Exec line naming the program under the install prefix.
# Expects desktop_template, startup_wm_class and datadir to be set by the install code before it.
set(program "${CMAKE_INSTALL_PREFIX}/bin/tavrel-desktop")

# The entry format quotes an argument with reserved characters in double quotes, escapes ", `, $ and \
# inside them with a backslash, and then escapes every backslash once more as a string value; "%" is a field
# code and is written "%%".
set(desktop_exec "${program}")
string(REPLACE "%" "%%" desktop_exec "${desktop_exec}")
if(desktop_exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" desktop_exec "${desktop_exec}")
  string(REPLACE "\\" "\\\\" desktop_exec "${desktop_exec}")
  set(desktop_exec "\"${desktop_exec}\"")
endif()
if(desktop_exec MATCHES "[\n\r]")
  message(FATAL_ERROR "the install prefix holds a line break, which a desktop entry cannot name")
endif()

if(IS_ABSOLUTE "${datadir}")
  set(entry "$ENV{DESTDIR}${datadir}/applications/com.norvalek.tavrel.desktop")
else()
  set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${datadir}/applications/com.norvalek.tavrel.desktop")
endif()
message(STATUS "Installing: ${entry}")
configure_file("${desktop_template}" "${entry}" @ONLY)
