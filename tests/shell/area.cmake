# Tests of the window shell and start-up; they need the GTK build (PURLWICK_BUILD_APP=ON).
# The sources end in .cc so that the per-area glob does not build them without GTK.
if(TARGET shell_gtk AND TARGET purlwick_app_core)
  file(GLOB shell_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cc)
  add_executable(test_shell ${shell_test_sources})
  target_link_libraries(test_shell PRIVATE purlwick_app_core purlwick_scripted GTest::gtest GTest::gtest_main)
  # The application icons are made into the build's app/ folder.
  target_compile_definitions(test_shell PRIVATE PWK_APP_BUILD_DIR="${CMAKE_BINARY_DIR}/app")
  add_dependencies(test_shell purlwick_icons)
  # The shell's own headers, for tests of its parts.
  target_include_directories(test_shell PRIVATE ${CMAKE_SOURCE_DIR}/shell/src)
  set_target_properties(test_shell PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(test_shell DISCOVERY_TIMEOUT 60)
endif()
