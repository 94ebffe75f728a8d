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

# The browser build is made for size (-Os), but the few sources the start and the loading spend
# their time in are made for speed: content hashes (SHA-256 runs six times as fast at -O2 as at -Os
# in wasm), PNG checks and decoding with the pixel passes after it, texel packing, the renderer's
# uploads, the manifest, bitmap fonts, WAV decoding and the rows from the browser's decoder.
set_source_files_properties(
  engine/assets/content_hash.cpp engine/assets/assets.cpp engine/assets/texel_format.cpp
  engine/assets/asset_pack.cpp engine/assets/png_structure.cpp engine/assets/bitmap_font.cpp
  engine/assets/wav.cpp engine/render/renderer.cpp engine/platform/web/browser_images.cpp
  PROPERTIES COMPILE_OPTIONS -O2)
