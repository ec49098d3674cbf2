#pragma once
// Test PDFs, pattern records and JPEG decoding for the pattern tests. PDFs are drawn with cairo's PDF surface;
// the one with a form field is written object by object.

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pattern_fixtures {

// A filled rectangle in points, origin at the page's top left.
struct Shape {
  double x, y, w, h;
  double r, g, b;
};

struct TestPage {
  double width;
  double height;
  std::vector<Shape> shapes;
};

inline constexpr double kLetterW = 612, kLetterH = 792;
inline constexpr double kA4W = 595, kA4H = 842;

inline void make_pdf(const std::filesystem::path& path, const std::vector<TestPage>& pages) {
  std::filesystem::create_directories(path.parent_path());
  cairo_surface_t* surface =
      cairo_pdf_surface_create(path.c_str(), pages.front().width, pages.front().height);
  cairo_t* cr = cairo_create(surface);
  for (const auto& page : pages) {
    cairo_pdf_surface_set_size(surface, page.width, page.height);
    for (const auto& s : page.shapes) {
      cairo_set_source_rgb(cr, s.r, s.g, s.b);
      cairo_rectangle(cr, s.x, s.y, s.w, s.h);
      cairo_fill(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

// A US Letter page with a red square from (72, 72) to (216, 216) points.
inline TestPage letter_with_red_square() {
  return {kLetterW, kLetterH, {{72, 72, 144, 144, 1, 0, 0}}};
}

// A PDF file written object by object (object i is numbered i + 1; the first is the catalog).
inline std::string pdf_from_objects(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A 200 x 200 point page whose only content is a text-field widget covering (50, 50)-(150, 150)
// with a green appearance.
inline std::string form_pdf_bytes() {
  const std::string appearance = "0 1 0 rg 0 0 100 100 re f\n";
  return pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /Rect [50 50 150 150] /F 4 /P 3 0 R "
      "/AP << /N 5 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length " +
          std::to_string(appearance.size()) + " >>\nstream\n" + appearance + "endstream",
  });
}

// One page with the given media box.
inline std::string page_with_media_box(const std::string& box) {
  return pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] >>",
  });
}

// One US Letter page drawing `content`, with `resources` as the page's resource dictionary.
inline std::string letter_page_with_content(const std::string& content,
                                            const std::string& resources = "<< >>") {
  return pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
          " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  });
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  struct Pixel {
    int r, g, b;
  };
  Pixel at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The meta.json of a pattern whose file is `file`, of type "pdf" or "image".
inline std::string pattern_meta_json(const std::string& id, const std::string& file, const std::string& type) {
  return R"({"version":1,"id":")" + id + R"(","title":"t","filename":")" + file + R"(","file_type":")" + type +
         R"(","page_count":null,"created_at":"t"})";
}

inline const std::string kJpegPrefix = "data:image/jpeg;base64,";

// The JPEG bytes of a data URI as render_pdf_page answers it.
inline std::vector<std::uint8_t> from_data_uri(const std::string& uri) {
  if (uri.rfind(kJpegPrefix, 0) != 0) {
    ADD_FAILURE() << "not a JPEG data URI: " << uri.substr(0, 60);
    return {};
  }
  gsize len = 0;
  guchar* raw = g_base64_decode(uri.c_str() + kJpegPrefix.size(), &len);
  std::vector<std::uint8_t> out(raw, raw + len);
  g_free(raw);
  return out;
}

// Decodes JPEG bytes to RGB; nullopt if they are not a JPEG.
inline std::optional<Image> decode_jpeg(const std::vector<std::uint8_t>& jpeg) {
  tjhandle tj = tjInitDecompress();
  Image img;
  int subsamp = 0, colorspace = 0;
  std::optional<Image> out;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &img.width, &img.height, &subsamp,
                          &colorspace) == 0) {
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), img.rgb.data(), img.width, 0, img.height,
                      TJPF_RGB, 0) == 0) {
      out = std::move(img);
    }
  }
  tjDestroy(tj);
  return out;
}

// Close enough to a colour after JPEG compression.
inline bool near(Image::Pixel p, int r, int g, int b, int tolerance = 40) {
  auto close = [&](int a, int e) { return a >= e - tolerance && a <= e + tolerance; };
  return close(p.r, r) && close(p.g, g) && close(p.b, b);
}

}  // namespace pattern_fixtures
