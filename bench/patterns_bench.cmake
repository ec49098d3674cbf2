# The page-render benchmarks draw their floors with Poppler directly and encode with libturbojpeg;
# the test fixtures' PDF writer makes their long patterns.
if(TARGET patterns_bench OR TARGET big_pattern_bench)
  pkg_check_modules(PWK_BENCH_PDF REQUIRED IMPORTED_TARGET poppler-glib cairo libturbojpeg)
endif()
foreach(target patterns_bench big_pattern_bench)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE PkgConfig::PWK_BENCH_PDF)
    target_compile_definitions(${target} PRIVATE PWK_BENCH_PDFIUM_DIR="$<TARGET_FILE_DIR:pdfium>")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_dependencies(${target} pdfium)
  endif()
endforeach()
