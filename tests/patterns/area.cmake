# Pattern tests make their PDFs with cairo, decode the cached JPEGs with libturbojpeg and load
# the libpdfium.so built beside them.
if(TARGET test_patterns)
  pkg_check_modules(PWK_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
  pkg_check_modules(PWK_TEST_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  target_link_libraries(test_patterns PRIVATE PkgConfig::PWK_TEST_CAIRO PkgConfig::PWK_TEST_TURBOJPEG ${CMAKE_DL_LIBS})
  target_include_directories(test_patterns PRIVATE ${CMAKE_SOURCE_DIR}/pdfium/include ${CMAKE_SOURCE_DIR}/pdfium/src)
  target_compile_definitions(test_patterns PRIVATE
    PWK_TEST_PDFIUM_DIR="$<TARGET_FILE_DIR:pdfium>"
    PWK_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(test_patterns pdfium)
endif()
