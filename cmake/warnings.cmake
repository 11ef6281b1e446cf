# The project's own targets compile with these warnings; SCHEDULER_WERROR makes them errors
# (the test command builds with it, so a new warning fails the build there). Third-party code
# (Qt, GoogleTest) is not built here and is not affected.
option(SCHEDULER_WERROR "Treat compiler warnings in the project's own targets as errors" OFF)

function(scheduler_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(SCHEDULER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
