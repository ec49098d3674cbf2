# The page, built with Vite and compiled into the executable.
#   purlwick_asset_lookup: the lookup and brotli decoding (ui/assets.cpp, beside this file).
#   purlwick_assets:       the generated asset table of the page build, plus the lookup.
# The page build runs `npm run build` into the build tree whenever a page source changes, then
# scripts/gen-assets.mjs writes the table. With PURLWICK_BUILD_APP off, purlwick_assets is built
# only when something asks for it, so native-only builds need no page build.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)

pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)
find_program(PURLWICK_NODE node REQUIRED)
find_program(PURLWICK_NPM npm REQUIRED)

set(PURLWICK_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(PURLWICK_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(PURLWICK_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/purlwick_assets.cpp)
set(PURLWICK_GEN_ASSETS ${CMAKE_SOURCE_DIR}/scripts/gen-assets.mjs)

add_library(purlwick_asset_lookup STATIC ${CMAKE_CURRENT_LIST_DIR}/assets.cpp)
target_link_libraries(purlwick_asset_lookup PUBLIC shell_api PkgConfig::BROTLIDEC)

file(GLOB_RECURSE PURLWICK_UI_SOURCES CONFIGURE_DEPENDS
  ${PURLWICK_UI_DIR}/src/*.ts ${PURLWICK_UI_DIR}/src/*.tsx ${PURLWICK_UI_DIR}/src/*.css
  ${PURLWICK_UI_DIR}/styles/*)
list(FILTER PURLWICK_UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
list(APPEND PURLWICK_UI_SOURCES
  ${PURLWICK_UI_DIR}/index.html ${PURLWICK_UI_DIR}/package.json ${PURLWICK_UI_DIR}/package-lock.json
  ${PURLWICK_UI_DIR}/vite.config.ts ${PURLWICK_UI_DIR}/tsconfig.json
  ${PURLWICK_UI_DIR}/tailwind.config.js ${PURLWICK_UI_DIR}/postcss.config.js)

add_custom_command(
  OUTPUT ${PURLWICK_UI_DIST}/index.html
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/ui-deps.sh
  COMMAND ${PURLWICK_NPM} run build -- --outDir ${PURLWICK_UI_DIST} --emptyOutDir
  WORKING_DIRECTORY ${PURLWICK_UI_DIR}
  DEPENDS ${PURLWICK_UI_SOURCES}
  COMMENT "Building the page (vite)"
  VERBATIM)

add_custom_command(
  OUTPUT ${PURLWICK_ASSETS_CPP}
  COMMAND ${PURLWICK_NODE} ${PURLWICK_GEN_ASSETS} --dist ${PURLWICK_UI_DIST} --out ${PURLWICK_ASSETS_CPP}
  DEPENDS ${PURLWICK_UI_DIST}/index.html ${PURLWICK_GEN_ASSETS}
  COMMENT "Embedding the page build"
  VERBATIM)

if(PURLWICK_BUILD_APP)
  add_library(purlwick_assets STATIC ${PURLWICK_ASSETS_CPP})
else()
  add_library(purlwick_assets STATIC EXCLUDE_FROM_ALL ${PURLWICK_ASSETS_CPP})
endif()
target_link_libraries(purlwick_assets PUBLIC purlwick_asset_lookup)
