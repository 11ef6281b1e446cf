# The Debian package: cpack -G DEB (in the build folder) makes scheduler_<version>_<arch>.deb
# from the installation into /usr (cmake/install.cmake). Its dependencies are computed from
# the programs (dpkg-shlibdeps: Qt 6, libSM, libICE, the C++ library); the postinst makes the
# group of the wake-up alarm.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scheduler)
set(CPACK_PACKAGE_VERSION ${SCHEDULER_VERSION})
set(CPACK_PACKAGE_CONTACT "${SCHEDULER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "event scheduler: programs, messages, suspend and wake-up at set times")
set(CPACK_PACKAGE_DESCRIPTION
  "The Scheduler keeps a list of events and performs each one at its moment:
once, every hour, every day, every weekday, every week or every month. An
event starts a program, shows a message (also as a desktop notification that
can snooze it), suspends the computer after a one-minute countdown, or only
wakes the computer. It wakes a suspended computer for an event, catches up
what came due while the computer slept, hides to the notification area, and
has a command line for scripts.

Each user keeps their own events, in ~/.local/share/scheduler/SCHEDULE.INI.
The members of the group scheduler-wake may let their Scheduler set the
computer's wake-up alarm.")
# The programs and the installation's files go to /usr; DESTDIR stages them, so the link and the
# desktop entry name /usr.
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser for the postinst's group; Wayland sessions need Qt's Wayland plugin, and Qt's own
# texts come in the user's language with its translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${SCHEDULER_ROOT}/res/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackSourceConfig.cmake)
include(CPack)
