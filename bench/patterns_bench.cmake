# The page-render benchmark draws its floor with Poppler directly and encodes with libturbojpeg.
if(TARGET patterns_bench)
  pkg_check_modules(PWK_BENCH_PDF REQUIRED IMPORTED_TARGET poppler-glib cairo libturbojpeg)
  target_link_libraries(patterns_bench PRIVATE PkgConfig::PWK_BENCH_PDF)
  target_compile_definitions(patterns_bench PRIVATE PWK_BENCH_PDFIUM_DIR="$<TARGET_FILE_DIR:pdfium>")
  add_dependencies(patterns_bench pdfium)
endif()
