# The concurrency test renders a PDF page with the libpdfium.so built beside it; the fixture
# header it shares with the pattern tests needs cairo and libturbojpeg.
if(TARGET test_robustness)
  pkg_check_modules(PWK_ROBUST_DEPS REQUIRED IMPORTED_TARGET cairo libturbojpeg)
  target_link_libraries(test_robustness PRIVATE PkgConfig::PWK_ROBUST_DEPS)
  target_compile_definitions(test_robustness PRIVATE PWK_TEST_PDFIUM_DIR="$<TARGET_FILE_DIR:pdfium>")
  if(TARGET pdfium)
    add_dependencies(test_robustness pdfium)
  endif()
endif()
