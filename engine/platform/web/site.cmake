# The browser build: the game linked with the web shell into fletchway.js + fletchway.wasm, the
# asset pack (FLETCHWAY_WEB_ASSETS, the desktop build's asset folder) in bundles: the title's
# preloaded as fletchway.data, the others fetched by the page after the title is drawn,
# and the site folder FLETCHWAY_SITE_DIR that a web server serves as it is: the page, the manifest,
# the icons and the service worker that caches every file of this build.
set(FLETCHWAY_WEB_ASSETS "" CACHE PATH "The built asset folder (build/release/assets)")
set(FLETCHWAY_SITE_DIR "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the site is written")
if(NOT IS_DIRECTORY "${FLETCHWAY_WEB_ASSETS}")
  message(FATAL_ERROR "FLETCHWAY_WEB_ASSETS must name the built asset folder (make web sets it)")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(SITE_TOOL ${CMAKE_SOURCE_DIR}/web/make_site.py)
set(WEB_STAGE ${CMAKE_BINARY_DIR}/assets)
set(WEB_STAGE_STAMP ${CMAKE_BINARY_DIR}/assets.stamp)
set(WEB_PACKS ${CMAKE_BINARY_DIR}/bundles)

# Splits the files the game loads (not the icons, not the asset build's own files) into bundles
# (assets/bundles.txt): the title's go into the folder that is preloaded, the others into packs the
# page fetches after the title is drawn. The stamp changes only when a title file did, so the link
# re-runs then.
add_custom_target(web_assets
  COMMAND ${Python3_EXECUTABLE} ${SITE_TOOL} stage ${FLETCHWAY_WEB_ASSETS} ${CMAKE_SOURCE_DIR}/assets/bundles.txt
    ${WEB_STAGE} ${WEB_STAGE_STAMP} ${WEB_PACKS}
  BYPRODUCTS ${WEB_STAGE_STAMP}
  COMMENT "Staging the asset pack for the web"
  VERBATIM)

add_executable(fletchway app/main.cpp)
target_link_libraries(fletchway PRIVATE fletch_game fletch_platform)
add_dependencies(fletchway web_assets)
set_target_properties(fletchway PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/out
  LINK_DEPENDS ${WEB_STAGE_STAMP})
target_link_options(fletchway PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sMIN_WEBGL_VERSION=1
  -sMAX_WEBGL_VERSION=1
  "-sEXPORTED_FUNCTIONS=[_main,_malloc,_free,_fletchway_command,_fletchway_command_failed,_fletchway_visibility,_fletchway_decode_next_sound,_fletchway_covered,_fletchway_focus,_fletchway_replay_link,_fletchway_watch]"
  "-sEXPORTED_RUNTIME_METHODS=[ccall,FS]"
  "SHELL:--preload-file ${WEB_STAGE}@/assets")

add_custom_target(site ALL
  COMMAND ${Python3_EXECUTABLE} ${SITE_TOOL} site ${CMAKE_BINARY_DIR}/out ${WEB_PACKS} ${CMAKE_SOURCE_DIR}/web
    ${FLETCHWAY_WEB_ASSETS}/icons ${FLETCHWAY_SITE_DIR}
  DEPENDS fletchway ${SITE_TOOL}
  COMMENT "Writing the site to ${FLETCHWAY_SITE_DIR}"
  VERBATIM)

# The browser tests (tests/web/web_test.js: Playwright driving Debian's Chromium) on the site, as
# this build's one test: `ctest --preset web`. FLETCHWAY_WEB_TEST_MODULES is where playwright-core
# is installed (make web-test installs it).
set(FLETCHWAY_WEB_TEST_MODULES "${CMAKE_SOURCE_DIR}/build/web-test/node_modules" CACHE PATH
  "The node_modules folder holding playwright-core")
find_program(FLETCHWAY_NODE NAMES node nodejs REQUIRED)
enable_testing()
add_test(NAME web_browser
  COMMAND ${FLETCHWAY_NODE} ${CMAKE_SOURCE_DIR}/tests/web/web_test.js ${FLETCHWAY_SITE_DIR} ${CMAKE_SOURCE_DIR}/tests/golden/cases)
set_tests_properties(web_browser PROPERTIES ENVIRONMENT "NODE_PATH=${FLETCHWAY_WEB_TEST_MODULES}" LABELS web)
