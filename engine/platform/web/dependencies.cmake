# Header-only dependencies of the browser build, taken from the Debian packages on the build
# machine. Emscripten's own sysroot must not see /usr/include as a whole (the host's C library
# headers would break the build), so nlohmann-json comes through a folder holding only a link to
# it, and stb's folder holds nothing else.
set(WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${WEB_INCLUDE})
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install the Debian package nlohmann-json3-dev")
endif()
file(CREATE_LINK /usr/include/nlohmann ${WEB_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${WEB_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

set(STB_INCLUDE_DIR /usr/include/stb)
if(NOT EXISTS ${STB_INCLUDE_DIR}/stb_image.h)
  message(FATAL_ERROR "stb headers not found: install the Debian package libstb-dev")
endif()

# The engine reports bad asset files by exception; the browser build keeps that working, with
# WebAssembly's own exceptions (every current browser has them) rather than emscripten's emulation,
# which wraps each call that may throw in a trip through JavaScript: the wasm is 23 % smaller
# (917 -> 712 KB, 243 -> 226 KB brotli) and its JavaScript 17 KB.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The browser build is made for speed (-O2, compiling and linking) rather than size (-Os): on a
# first visit the browser runs each function first as its baseline compiler makes it, call for
# call as written, and at -Os the start's loops call their small helpers (a string's characters,
# a vector's elements, a pixel's packing; libc++'s string members among them) rather than having
# them inlined, by the compiler or by the link's wasm-opt. Measured in one run, 9 alternating
# visits: navigation to the title 240 -> 211 ms on a first visit, 113 -> 94 on a warm one, for
# 27 KB more of wasm as brotli (235 -> 262 KB).
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
