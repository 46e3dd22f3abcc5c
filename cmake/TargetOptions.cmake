# Warnings and link-time optimisation, set on each of the project's own targets rather than
# globally, so that compile_commands.json holds each file's real flags.

option(TEXTLIFE_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)

# Link-time optimisation lets the drawing calls of a generation inline across files;
# it roughly triples the Run keys per second.
set(TEXTLIFE_IPO OFF)
if(NOT TEXTLIFE_FUZZ AND NOT TEXTLIFE_SANITIZE AND NOT EMSCRIPTEN
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT TEXTLIFE_IPO_SUPPORTED OUTPUT TEXTLIFE_IPO_MESSAGE LANGUAGES CXX)
  set(TEXTLIFE_IPO ${TEXTLIFE_IPO_SUPPORTED})
endif()

# The hardening Debian builds its packages with: position-independent executables, the
# stack protector, checked string and memory functions, and a read-only relocation table
# bound at start. _FORTIFY_SOURCE needs optimisation, and the sanitizers check those calls
# themselves.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(TEXTLIFE_FORTIFY OFF)
if(NOT TEXTLIFE_FUZZ AND NOT TEXTLIFE_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TEXTLIFE_FORTIFY ON)
endif()

function(textlife_set_options target)
  # WebAssembly has no stack to smash past a return address and no relocations to protect:
  # the hardening is for native programs.
  if(NOT EMSCRIPTEN)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat
                                             -Werror=format-security)
    if(TEXTLIFE_FORTIFY)
      # -U first: some compilers define it already, and a second definition is a warning.
      target_compile_options(${target} PRIVATE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    endif()
    target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  endif()
  # Paths of the source and build directories stay out of the objects, so a build in
  # another directory gives the same program, byte for byte. The link needs them too: with
  # link-time optimisation it compiles again.
  set(prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  target_compile_options(${target} PRIVATE ${prefix_maps})
  target_link_options(${target} PRIVATE ${prefix_maps})

  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(TEXTLIFE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ${TEXTLIFE_IPO})
endfunction()
