# A process where another libpoppler-glib.so.8 was loaded before ours: its own executable, since
# our libpdfium.so sets up its dash redirect once per process. The lookalike has no soname, so it
# never stands in for the real one as a dependency.
if(TARGET test_lookalike)
  pkg_check_modules(PWK_LOOKALIKE_CAIRO REQUIRED IMPORTED_TARGET cairo)
  pkg_check_modules(PWK_LOOKALIKE_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  add_library(lookalike_poppler_glib SHARED ${CMAKE_CURRENT_LIST_DIR}/lookalike_poppler_glib.c)
  target_link_libraries(lookalike_poppler_glib PRIVATE PkgConfig::PWK_LOOKALIKE_CAIRO)
  set_target_properties(lookalike_poppler_glib PROPERTIES
    OUTPUT_NAME poppler-glib
    PREFIX lib
    SUFFIX .so.8
    NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/lookalike)
  target_link_libraries(test_lookalike PRIVATE PkgConfig::PWK_LOOKALIKE_CAIRO PkgConfig::PWK_LOOKALIKE_TURBOJPEG ${CMAKE_DL_LIBS})
  target_compile_definitions(test_lookalike PRIVATE
    PWK_TEST_PDFIUM_DIR="$<TARGET_FILE_DIR:pdfium>"
    PWK_TEST_LOOKALIKE="$<TARGET_FILE:lookalike_poppler_glib>")
  add_dependencies(test_lookalike pdfium lookalike_poppler_glib)
endif()
