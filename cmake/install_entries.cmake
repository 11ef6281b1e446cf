# Runs at install time, after the program directory is in place: makes <prefix>/bin/scheduler
# and the desktop entry. Both name the final prefix; DESTDIR only says where files are staged.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(staged "$ENV{DESTDIR}${prefix}")
set(command "${prefix}/bin/scheduler")

if(prefix MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install prefix holds a line break or a tab: ${prefix}")
endif()

# An absolute link: it keeps working when bin/ is itself a link to another folder. In /usr,
# where bin/ is the distribution's own folder, a relative one, as Debian's policy asks.
set(link "${staged}/bin/scheduler")
if(EXISTS "${link}" AND NOT IS_SYMLINK "${link}")
  message(FATAL_ERROR "${link} exists and is not a link; it is left alone. Move it away and install again.")
endif()
file(MAKE_DIRECTORY "${staged}/bin")
message(STATUS "Installing: ${link}")
if(prefix STREQUAL "/usr")
  file(CREATE_LINK "../${SCHEDULER_INSTALL_DIR}/scheduler" "${link}" SYMBOLIC)
else()
  file(CREATE_LINK "${prefix}/${SCHEDULER_INSTALL_DIR}/scheduler" "${link}" SYMBOLIC)
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

# Exec takes the command as one quoted argument: inside the quotes a backslash, double quote,
# backquote and dollar sign get a backslash; then, as in every string value of the entry, each
# backslash is doubled; a percent sign, which would start a field code, is doubled too.
string(REPLACE "\\" "\\\\" quoted "${command}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "\"${quoted}\"")
string(REPLACE "%" "%%" SCHEDULER_DESKTOP_EXEC "${quoted}")
# TryExec is a plain string value: only the backslash is escaped. The launcher hides the entry
# while the program is missing.
string(REPLACE "\\" "\\\\" SCHEDULER_DESKTOP_TRYEXEC "${command}")

set(entry "${staged}/share/applications/scheduler.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${SCHEDULER_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

# The system's part, in /usr only: the udev rule that gives the wake-up alarm to the group
# scheduler-wake (the package's postinst makes the group), and the package's documents.
# file(INSTALL) stages into DESTDIR by itself.
if(prefix STREQUAL "/usr")
  file(INSTALL "${SCHEDULER_UDEV_RULE}" DESTINATION "${prefix}/lib/udev/rules.d"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL ${SCHEDULER_DOCUMENTS} DESTINATION "${prefix}/share/doc/scheduler"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
