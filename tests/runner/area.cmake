# The headless command runner, at the top of the build tree (build/purlwick-cmd).
add_executable(purlwick-cmd ${CMAKE_CURRENT_LIST_DIR}/purlwick_cmd.cpp)
target_link_libraries(purlwick-cmd PRIVATE purlwick_scripted)
set_target_properties(purlwick-cmd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(TARGET test_runner)
  add_dependencies(test_runner purlwick-cmd)
endif()
