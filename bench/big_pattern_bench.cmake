# The test fixtures' PDF writer makes the big pattern.
target_include_directories(big_pattern_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
