# Warnings and link-time optimisation, set on each of the project's own targets rather than
# globally, so that compile_commands.json holds each file's real flags.

option(TEXTLIFE_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)

# Link-time optimisation lets the drawing calls of a generation inline across files;
# it roughly triples the Run keys per second.
set(TEXTLIFE_IPO OFF)
if(NOT TEXTLIFE_FUZZ AND NOT TEXTLIFE_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT TEXTLIFE_IPO_SUPPORTED OUTPUT TEXTLIFE_IPO_MESSAGE LANGUAGES CXX)
  set(TEXTLIFE_IPO ${TEXTLIFE_IPO_SUPPORTED})
endif()

function(textlife_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(TEXTLIFE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ${TEXTLIFE_IPO})
endfunction()
