# The 1 GB import benchmark writes its bundle and reads its floor with libzip directly.
if(TARGET import_memory_bench)
  pkg_check_modules(PWK_BENCH_ZIP_HUGE REQUIRED IMPORTED_TARGET libzip)
  target_link_libraries(import_memory_bench PRIVATE PkgConfig::PWK_BENCH_ZIP_HUGE)
endif()
