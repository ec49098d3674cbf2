# The embedded asset table: a fixture page build turned into a table by the real generator, and,
# in full builds, the real page build.
include(${CMAKE_SOURCE_DIR}/ui/assets.cmake)

set(ASSET_FIXTURE_DIST ${CMAKE_CURRENT_BINARY_DIR}/asset-fixture-dist)
set(ASSET_FIXTURE_CPP ${CMAKE_CURRENT_BINARY_DIR}/fixture_assets.cpp)
file(GLOB ASSET_FIXTURE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixture-dist/*
  ${CMAKE_CURRENT_LIST_DIR}/fixture-dist/assets/*)
add_custom_command(
  OUTPUT ${ASSET_FIXTURE_CPP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ASSET_FIXTURE_DIST}
  COMMAND ${PURLWICK_NODE} ${CMAKE_CURRENT_LIST_DIR}/make-fixture.mjs
          ${CMAKE_CURRENT_LIST_DIR}/fixture-dist ${ASSET_FIXTURE_DIST}
  COMMAND ${PURLWICK_NODE} ${PURLWICK_GEN_ASSETS} --dist ${ASSET_FIXTURE_DIST}
          --out ${ASSET_FIXTURE_CPP} --symbol fixture_assets
  DEPENDS ${ASSET_FIXTURE_FILES} ${CMAKE_CURRENT_LIST_DIR}/make-fixture.mjs ${PURLWICK_GEN_ASSETS}
  COMMENT "Embedding the fixture page build"
  VERBATIM)

target_sources(test_assets PRIVATE ${ASSET_FIXTURE_CPP})
target_link_libraries(test_assets PRIVATE purlwick_asset_lookup)
target_compile_definitions(test_assets PRIVATE
  ASSET_FIXTURE_DIST="${ASSET_FIXTURE_DIST}")
if(PURLWICK_BUILD_APP)
  target_link_libraries(test_assets PRIVATE purlwick_assets)
  target_compile_definitions(test_assets PRIVATE PURLWICK_PAGE_DIST="${PURLWICK_UI_DIST}")
endif()
