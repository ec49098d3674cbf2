# The real-window benchmarks' helpers (scripts/bench-window.sh): the bare GTK + WebKitGTK window
# that is the start-up floor, the probe that times a window's first settled frame, and the X test
# clicker. They are not *_bench executables, so scripts/bench.sh does not run them directly.
pkg_check_modules(PWK_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(PWK_BENCH_X11 REQUIRED IMPORTED_TARGET x11 xtst xext)
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/window/bare_window.c)
target_link_libraries(bare_window PRIVATE PkgConfig::PWK_BENCH_GTK)
add_executable(frame_probe ${CMAKE_CURRENT_LIST_DIR}/window/frame_probe.c)
target_link_libraries(frame_probe PRIVATE PkgConfig::PWK_BENCH_X11)
add_executable(clicker ${CMAKE_CURRENT_LIST_DIR}/window/clicker.c)
target_link_libraries(clicker PRIVATE PkgConfig::PWK_BENCH_X11)
set_target_properties(bare_window frame_probe clicker PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/window)
pkg_check_modules(PWK_BENCH_POPPLER REQUIRED IMPORTED_TARGET poppler-glib cairo libturbojpeg)
add_executable(poppler_pages ${CMAKE_CURRENT_LIST_DIR}/window/poppler_pages.c)
target_link_libraries(poppler_pages PRIVATE PkgConfig::PWK_BENCH_POPPLER m)
set_target_properties(poppler_pages PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/window)
