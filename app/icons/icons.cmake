# Every picture of the application icon comes from purlwick.svg, made at build time by
# scripts/make-icons.sh into the build tree's app/ folder:
#   icons/32x32.png, icons/128x128.png, icons/128x128@2x.png, icons/icon.ico  (the bundle icons)
#   hicolor/<n>x<n>/apps/<identifier>.png and hicolor/scalable/apps/<identifier>.svg
#   window_icon.cpp                                                         (the window icon)
find_program(PURLWICK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(PURLWICK_IM_CONVERT convert REQUIRED)

set(PURLWICK_ICON_NAME app.purlwick.desktop)
set(PURLWICK_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/purlwick.svg)
set(PURLWICK_ICON_OUT ${CMAKE_CURRENT_BINARY_DIR})
set(PURLWICK_WINDOW_ICON_CPP ${PURLWICK_ICON_OUT}/window_icon.cpp)
set(PURLWICK_BUNDLE_ICONS
  ${PURLWICK_ICON_OUT}/icons/32x32.png ${PURLWICK_ICON_OUT}/icons/128x128.png
  ${PURLWICK_ICON_OUT}/icons/128x128@2x.png ${PURLWICK_ICON_OUT}/icons/icon.ico)
set(PURLWICK_HICOLOR_DIR ${PURLWICK_ICON_OUT}/hicolor)
set(PURLWICK_HICOLOR_ICONS ${PURLWICK_HICOLOR_DIR}/scalable/apps/${PURLWICK_ICON_NAME}.svg)
foreach(n 32 48 64 128 256)
  list(APPEND PURLWICK_HICOLOR_ICONS ${PURLWICK_HICOLOR_DIR}/${n}x${n}/apps/${PURLWICK_ICON_NAME}.png)
endforeach()

add_custom_command(
  OUTPUT ${PURLWICK_WINDOW_ICON_CPP} ${PURLWICK_BUNDLE_ICONS} ${PURLWICK_HICOLOR_ICONS}
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make-icons.sh ${PURLWICK_ICON_SVG} ${PURLWICK_ICON_OUT}
          ${PURLWICK_ICON_NAME}
  DEPENDS ${PURLWICK_ICON_SVG} ${CMAKE_SOURCE_DIR}/scripts/make-icons.sh
  COMMENT "Making the application icons"
  VERBATIM)
add_custom_target(purlwick_icons ALL DEPENDS ${PURLWICK_WINDOW_ICON_CPP} ${PURLWICK_BUNDLE_ICONS}
                                             ${PURLWICK_HICOLOR_ICONS})

# The install rules (packaging/) take the hicolor tree from here.
set(PURLWICK_HICOLOR_DIR ${PURLWICK_HICOLOR_DIR} CACHE INTERNAL "")
