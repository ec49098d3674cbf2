# Zip bundles: libzip reads and writes archives; the decoders serve the methods it cannot.
pkg_check_modules(PWK_ZIP REQUIRED IMPORTED_TARGET libzip zlib liblzma libzstd)
find_package(BZip2 REQUIRED)
target_link_libraries(purlwick_lib PUBLIC PkgConfig::PWK_ZIP BZip2::BZip2)

# PDF pages: JPEG encoding with libturbojpeg; Pdfium is opened at run time with dlopen. Only our
# declarations of its entry points are compiled in.
pkg_check_modules(PWK_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
target_link_libraries(purlwick_lib PUBLIC PkgConfig::PWK_TURBOJPEG ${CMAKE_DL_LIBS})
target_include_directories(purlwick_lib PRIVATE ${CMAKE_SOURCE_DIR}/pdfium/include)
