# The project's own targets compile with these warnings.
function(scheduler_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
