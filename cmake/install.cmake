# Per-user installation (cmake --install BUILD --prefix ~/.local):
#   <prefix>/lib/scheduler/    the program directory: scheduler, NOTIVOX.EXE, SCHEDULE.HLP;
#                              the program keeps SCHEDULE.INI here, so it is never shipped
#   <prefix>/bin/scheduler     a link to the program, which finds its directory through it
#   <prefix>/share/applications/scheduler.desktop
#   <prefix>/share/man/man1/scheduler.1
#   <prefix>/share/icons/hicolor/<size>/apps/scheduler.png   icon 128 at 16, 32, 48 and 64 pixels
#   <prefix>/share/icons/hicolor/scalable/apps/scheduler.svg the same drawing, scalable
# The events live beside the program, so the program directory must be the user's own.
set(SCHEDULER_INSTALL_DIR lib/scheduler)
set(SCHEDULER_ICON_SIZES 16 32 48 64)
set(SCHEDULER_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)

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
add_custom_target(scheduler_icons ALL DEPENDS ${icon_files})

install(TARGETS scheduler RUNTIME DESTINATION ${SCHEDULER_INSTALL_DIR})
if(TARGET notivox)
  install(TARGETS notivox RUNTIME DESTINATION ${SCHEDULER_INSTALL_DIR})
endif()
if(EXISTS ${SCHEDULER_ROOT}/res/SCHEDULE.HLP)
  install(FILES ${SCHEDULER_ROOT}/res/SCHEDULE.HLP DESTINATION ${SCHEDULER_INSTALL_DIR})
endif()
# The manual page of the program and its command line.
install(FILES ${SCHEDULER_ROOT}/res/scheduler.1 DESTINATION share/man/man1)
foreach(size ${SCHEDULER_ICON_SIZES})
  install(FILES ${SCHEDULER_ICON_DIR}/scheduler-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME scheduler.png)
endforeach()
install(FILES ${SCHEDULER_ICON_DIR}/scheduler.svg DESTINATION share/icons/hicolor/scalable/apps)

# The link and the desktop entry name the prefix chosen at install time, so they are made then.
install(CODE "set(SCHEDULER_INSTALL_DIR \"${SCHEDULER_INSTALL_DIR}\")
set(SCHEDULER_DESKTOP_TEMPLATE \"${SCHEDULER_ROOT}/res/scheduler.desktop.in\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_entries.cmake)
