# The browser build: emscripten's own CMake toolchain, found through the em-config on PATH (the
# Debian package installs it), so the preset names no install location.
find_program(ARDENTIX_EM_CONFIG em-config)
if(NOT ARDENTIX_EM_CONFIG)
  message(FATAL_ERROR "The web preset needs emscripten (em-config not found; scripts/setup.sh installs it)")
endif()
execute_process(COMMAND ${ARDENTIX_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE ARDENTIX_EM_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE em_status)
if(NOT em_status EQUAL 0 OR NOT EXISTS "${ARDENTIX_EM_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "The web preset: emscripten's CMake toolchain was not found (em-config EMSCRIPTEN_ROOT gave '${ARDENTIX_EM_ROOT}')")
endif()
include("${ARDENTIX_EM_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
