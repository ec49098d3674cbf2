/*
 * Declares the stored record for one annotation page and the two commands that load and save it.
 * The page owns its bars by value, and each struct lists its stored keys once in fields(), which
 * hands them to whatever visitor it is given. A member missing from that list is invisible to
 * every visitor.
 */
#pragma once
// Annotation pages: everything drawn over one page of one pattern in one project, stored as
// annotations/<pattern id>-p<page>.json in the project's folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "lib/bridge.h"
#include "state/state.h"

namespace purlwick_lib::commands::annotations {

struct NavigationBar {
  std::string id;
  std::string axis;
  double position = 0.0;
  std::string color;
  double opacity = 0.0;
  double thickness = 6.0;

  static constexpr std::string_view kRecordName = "NavigationBar";
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("axis", axis);
    v.required("position", position);
    v.required("color", color);
    v.required("opacity", opacity);
    // The fallback repeats the member's initialiser; change both together.
    v.defaulted("thickness", thickness, 6.0);
  }
};

struct AnnotationPage {
  std::int32_t version = 1;
  std::string pattern_id;
  std::uint32_t page = 0;
  std::vector<NavigationBar> navigation_bars;
  // The initial text is an empty JSON array, so a page that was never drawn on still holds
  // parsable JSON.
  std::string markup_layer = "[]";  // opaque JSON text owned by the page
  std::string updated_at;

  static constexpr std::string_view kRecordName = "AnnotationPage";
  template <class V>
  void fields(V& v) {
    v.required("version", version);
    v.required("pattern_id", pattern_id);
    v.required("page", page);
    v.required("navigation_bars", navigation_bars);
    v.required("markup_layer", markup_layer);
    v.required("updated_at", updated_at);
  }
};

Result<AnnotationPage> get_annotations(std::string pattern_id, std::uint32_t page,
                                       std::string project_id, SharedState& state);
// The record names its pattern and page but not its project, so the project id is passed
// separately.
Result<void> save_annotations(AnnotationPage annotation, std::string project_id,
                              SharedState& state);

}  // namespace purlwick_lib::commands::annotations
