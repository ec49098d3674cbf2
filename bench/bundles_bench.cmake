# The bundle benchmark's floors call libzip directly.
if(TARGET bundles_bench)
  pkg_check_modules(PWK_BENCH_ZIP REQUIRED IMPORTED_TARGET libzip)
  target_link_libraries(bundles_bench PRIVATE PkgConfig::PWK_BENCH_ZIP)
endif()
