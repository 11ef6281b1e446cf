# Installation, one layout for every prefix (cmake --install BUILD --prefix PREFIX):
#   <prefix>/lib/scheduler/    the programs: scheduler (and its window's module,
#                              modules/window.so), NOTIVOX.EXE
#   <prefix>/bin/scheduler     a link to the program, which finds its folder through it
#   <prefix>/share/scheduler/  SCHEDULE.HLP and translations/: the help and the translations
#   <prefix>/share/applications/scheduler.desktop
#   <prefix>/share/metainfo/<id>.metainfo.xml                the AppStream description
#   <prefix>/share/man/man1/scheduler.1.gz
#   <prefix>/share/icons/hicolor/<size>/apps/scheduler.png   icon 128 at 16, 32, 48 and 64 pixels
#   <prefix>/share/icons/hicolor/scalable/apps/scheduler.svg the same drawing, scalable
# Into /usr (the Debian package, or a system-wide installation) also:
#   /usr/lib/udev/rules.d/60-scheduler-wakealarm.rules      the wake-up alarm for a group
#   /usr/share/doc/scheduler/copyright, changelog.gz
# No SCHEDULE.INI is shipped. The events live beside the program where its folder is the
# user's own (the per-user installation into ~/.local), else in each user's
# $XDG_DATA_HOME/scheduler/ (platform/program_path.h).
set(SCHEDULER_INSTALL_DIR lib/scheduler)
set(SCHEDULER_DATA_INSTALL_DIR share/scheduler)
set(SCHEDULER_ICON_SIZES 16 32 48 64)
set(SCHEDULER_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(SCHEDULER_PACKAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/package)

# The version is the one --version prints.
file(STRINGS ${SCHEDULER_ROOT}/app/command_line.h version_line REGEX "kProgramVersion = \"[^\"]+\"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" SCHEDULER_VERSION "${version_line}")
# The AppStream id: reverse DNS of the project's home. example.org stands for it until the
# project has one of its own.
set(SCHEDULER_APP_ID "org.example.scheduler" CACHE STRING "The AppStream id of the program")
set(SCHEDULER_MAINTAINER "Seed 4b617dfa maintainers <maintainers@users.noreply.c-seed-4b617dfa.example>"
  CACHE STRING "The package's maintainer: name <address>")

# The theme's PNG files are rendered at build time by the code that draws the program's own
# window and tray icons, so the two never drift apart.
add_executable(render_icon ${SCHEDULER_ROOT}/tools/render_icon.cpp)
target_link_libraries(render_icon PRIVATE scheduler_core)

set(icon_files)
set(icon_arguments)
foreach(size ${SCHEDULER_ICON_SIZES})
  list(APPEND icon_files ${SCHEDULER_ICON_DIR}/scheduler-${size}.png)
  list(APPEND icon_arguments ${size} ${SCHEDULER_ICON_DIR}/scheduler-${size}.png)
endforeach()
list(APPEND icon_files ${SCHEDULER_ICON_DIR}/scheduler.svg)
list(APPEND icon_arguments scalable ${SCHEDULER_ICON_DIR}/scheduler.svg)
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SCHEDULER_ICON_DIR}
  COMMAND render_icon ${icon_arguments}
  DEPENDS render_icon
  COMMENT "Rendering the program icon for the icon theme")

# The manual page and the package's changelog, compressed as manual pages and documents are
# installed; without a time stamp (-n), so that two builds give the same files.
find_program(SCHEDULER_GZIP gzip REQUIRED)
configure_file(${SCHEDULER_ROOT}/res/scheduler.metainfo.xml.in
  ${SCHEDULER_PACKAGE_DIR}/${SCHEDULER_APP_ID}.metainfo.xml @ONLY)
configure_file(${SCHEDULER_ROOT}/res/debian/changelog.in ${SCHEDULER_PACKAGE_DIR}/changelog @ONLY)
configure_file(${SCHEDULER_ROOT}/res/debian/copyright.in ${SCHEDULER_PACKAGE_DIR}/copyright @ONLY)
set(manual_page ${SCHEDULER_PACKAGE_DIR}/scheduler.1.gz)
set(changelog ${SCHEDULER_PACKAGE_DIR}/changelog.gz)
add_custom_command(OUTPUT ${manual_page} ${changelog}
  COMMAND ${SCHEDULER_GZIP} -9 -n -c ${SCHEDULER_ROOT}/res/scheduler.1 > ${manual_page}
  COMMAND ${SCHEDULER_GZIP} -9 -n -c ${SCHEDULER_PACKAGE_DIR}/changelog > ${changelog}
  DEPENDS ${SCHEDULER_ROOT}/res/scheduler.1 ${SCHEDULER_PACKAGE_DIR}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(scheduler_icons ALL DEPENDS ${icon_files} ${manual_page} ${changelog})

install(TARGETS scheduler RUNTIME DESTINATION ${SCHEDULER_INSTALL_DIR})
# The window's module beside it, read and mapped, not run: not executable.
install(TARGETS scheduler_window LIBRARY DESTINATION ${SCHEDULER_INSTALL_DIR}/modules
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(TARGET notivox)
  install(TARGETS notivox RUNTIME DESTINATION ${SCHEDULER_INSTALL_DIR})
endif()
if(EXISTS ${SCHEDULER_ROOT}/res/SCHEDULE.HLP)
  install(FILES ${SCHEDULER_ROOT}/res/SCHEDULE.HLP DESTINATION ${SCHEDULER_DATA_INSTALL_DIR})
endif()
install(FILES ${manual_page} DESTINATION share/man/man1)
install(FILES ${SCHEDULER_PACKAGE_DIR}/${SCHEDULER_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size ${SCHEDULER_ICON_SIZES})
  install(FILES ${SCHEDULER_ICON_DIR}/scheduler-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME scheduler.png)
endforeach()
install(FILES ${SCHEDULER_ICON_DIR}/scheduler.svg DESTINATION share/icons/hicolor/scalable/apps)

# The link and the desktop entry name the prefix chosen at install time, so they are made then;
# so are the files that belong only to an installation into /usr.
install(CODE "set(SCHEDULER_INSTALL_DIR \"${SCHEDULER_INSTALL_DIR}\")
set(SCHEDULER_DESKTOP_TEMPLATE \"${SCHEDULER_ROOT}/res/scheduler.desktop.in\")
set(SCHEDULER_UDEV_RULE \"${SCHEDULER_ROOT}/res/60-scheduler-wakealarm.rules\")
set(SCHEDULER_DOCUMENTS \"${SCHEDULER_PACKAGE_DIR}/copyright;${changelog}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_entries.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/install_package.cmake)
