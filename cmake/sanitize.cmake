# SCHEDULER_SANITIZE builds everything configured after this with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh builds the unit suites so into
# build-sanitize/). Undefined behaviour stops the program, so that a test fails on it.
option(SCHEDULER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(SCHEDULER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
