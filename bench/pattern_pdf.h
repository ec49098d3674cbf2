#pragma once
// The long patterns of the page-render benchmarks, written object by object.

#include <string>
#include <vector>

#include "patterns/pdf_fixtures.h"

namespace purlwick_bench {

// A4 pages with a title, thirty lines of instructions and a 30 x 30 colour chart that differs from
// page to page, uncompressed. With `links_per_page`, each page also carries that many link
// annotations with hyperref's default border, alternately to another page and to a web address,
// as real patterns and manuals made by LaTeX do.
inline std::string pattern_pdf(int page_count, int links_per_page = 0) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const int objects_per_page = 2 + links_per_page;
  auto page_object = [&](int p) { return std::to_string(4 + p * objects_per_page); };
  std::string kids;
  for (int p = 0; p < page_count; ++p) {
    std::string draw =
        "BT /F1 20 Tf 50 780 Td (Seed stitch cowl, page " + std::to_string(p + 1) + ") Tj ET\n";
    for (int line = 0; line < 30; ++line) {
      draw += "BT /F1 9.5 Tf 50 " + std::to_string(750 - line * 13) + " Td (Row " +
              std::to_string(p * 30 + line + 1) +
              ": *k1, p1; rep from * to last st, k1. Turn and slip the first stitch.) Tj ET\n";
    }
    for (int r = 0; r < 30; ++r) {
      for (int c = 0; c < 30; ++c) {
        const bool on = (r * 7 + c * 3 + p) % 5 < 2;
        draw += std::string(on ? "0.7 0.2 0.3" : "0.95 0.95 0.9") + " rg " +
                std::to_string(100 + c * 13) + " " + std::to_string(40 + r * 10) + " 12 9 re f\n";
      }
    }
    const std::size_t contents = objects.size() + 2;
    kids += (kids.empty() ? "" : " ") + page_object(p) + " 0 R";
    std::string annots;
    for (int l = 0; l < links_per_page; ++l) {
      annots += (annots.empty() ? "" : " ") + std::to_string(contents + 1 + l) + " 0 R";
    }
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents " +
        std::to_string(contents) + " 0 R" + (annots.empty() ? "" : " /Annots [" + annots + "]") +
        " >>");
    objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
                      "endstream");
    for (int l = 0; l < links_per_page; ++l) {
      const int y = 748 - l * 13 * 30 / links_per_page;
      const std::string target =
          l % 2 == 0 ? "/Dest [" + page_object((p + 7 * l + 1) % page_count) + " 0 R /XYZ 0 842 null]"
                     : "/A << /S /URI /URI (https://example.org/pattern/" + std::to_string(p) +
                           "#" + std::to_string(l) + ") >>";
      objects.push_back("<< /Type /Annot /Subtype /Link /Rect [48 " + std::to_string(y) + " 300 " +
                        std::to_string(y + 11) + "] /Border [0 0 1] /H /I /C [1 0 0] " + target +
                        " >>");
    }
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_count) + " >>";
  return pattern_fixtures::pdf_from_objects(objects);
}

}  // namespace purlwick_bench
