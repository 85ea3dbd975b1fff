# The web build: Debian's emscripten compiles the system, the machine and the web host to
# WebAssembly. The environment its tools need (Debian's node modules, the system python3) is
# set by the web preset (CMakePresets.json) and by scripts/web.sh.
set(VESKA_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "Where emscripten lives")
if(NOT EXISTS "${VESKA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten not found in ${VESKA_EMSCRIPTEN_ROOT}: install Debian's "
    "emscripten package (scripts/web.sh build installs it)")
endif()
include("${VESKA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

# The program ends through an exception that carries its exit code (and the system's own
# runtime errors use it), so every part is built with exception catching on.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
