// Our libpdfium.so, driven through its C entry points as an embedder would.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdf_fixtures.h"
#include "pdfium_api.h"
#include "support/harness.h"

namespace {

using namespace pattern_fixtures;
using purlwick_test::TempDir;

// Loads libpdfium.so at run time, collects its entry points in a table of function pointers, and
// tests loading, bitmaps, rendering and form handling through that table. The fixture starts the
// library before a test and shuts it down after it. Documents are served from memory through a
// read callback, with bytes drawn by cairo or written object by object, and results are checked by
// reading single pixels. The order of release matters: pages are closed before their document,
// documents before the library is destroyed, and the memory behind a document stays alive until
// that document is closed.
struct Api {
  // Null when the library could not be loaded; the pointers below are then null as well.
  void* handle = nullptr;
// Takes the pointer type from the header's declaration, so a changed signature there carries over
// here. decltype does not evaluate its operand, so no link against the library is needed, and the
// leading :: reaches the global function instead of the member of the same name.
#define PWK_FN(name) decltype(&::name) name = nullptr;
  PWK_FN(FPDF_InitLibrary)
  PWK_FN(FPDF_DestroyLibrary)
  PWK_FN(FPDF_LoadCustomDocument)
  PWK_FN(FPDF_GetLastError)
  PWK_FN(FPDF_GetPageCount)
  PWK_FN(FPDF_CloseDocument)
  PWK_FN(FPDFDOC_InitFormFillEnvironment)
  PWK_FN(FPDFDOC_ExitFormFillEnvironment)
  PWK_FN(FPDF_GetFormType)
  PWK_FN(FPDF_LoadPage)
  PWK_FN(FPDF_ClosePage)
  PWK_FN(FPDF_GetPageWidthF)
  PWK_FN(FPDF_GetPageHeightF)
  PWK_FN(FPDFBitmap_CreateEx)
  PWK_FN(FPDFBitmap_FillRect)
  PWK_FN(FPDFBitmap_GetWidth)
  PWK_FN(FPDFBitmap_GetHeight)
  PWK_FN(FPDFBitmap_GetFormat)
  PWK_FN(FPDFBitmap_GetStride)
  PWK_FN(FPDFBitmap_GetBuffer)
  PWK_FN(FPDFBitmap_Destroy)
  PWK_FN(FPDF_RenderPageBitmap)
  PWK_FN(FPDF_FFLDraw)
#undef PWK_FN
};

// Filled on the first call and shared by all tests. Nothing calls dlclose, so the pointers stay
// valid until the process ends.
const Api& api() {
  static Api a = [] {
    Api x;
    // The folder macro is a string literal, joined to the file name by the compiler. RTLD_LOCAL
    // keeps the library's symbols out of the global scope, so they are reached through this
    // handle.
    x.handle = dlopen(PWK_TEST_PDFIUM_DIR "/libpdfium.so", RTLD_LAZY | RTLD_LOCAL);
    if (x.handle == nullptr) return x;
// One name serves as both the member and the symbol text, so the two cannot drift apart. Looking
// it up by plain name works because C entry points are not mangled.
#define PWK_SYM(name) x.name = reinterpret_cast<decltype(x.name)>(dlsym(x.handle, #name));
    PWK_SYM(FPDF_InitLibrary)
    PWK_SYM(FPDF_DestroyLibrary)
    PWK_SYM(FPDF_LoadCustomDocument)
    PWK_SYM(FPDF_GetLastError)
    PWK_SYM(FPDF_GetPageCount)
    PWK_SYM(FPDF_CloseDocument)
    PWK_SYM(FPDFDOC_InitFormFillEnvironment)
    PWK_SYM(FPDFDOC_ExitFormFillEnvironment)
    PWK_SYM(FPDF_GetFormType)
    PWK_SYM(FPDF_LoadPage)
    PWK_SYM(FPDF_ClosePage)
    PWK_SYM(FPDF_GetPageWidthF)
    PWK_SYM(FPDF_GetPageHeightF)
    PWK_SYM(FPDFBitmap_CreateEx)
    PWK_SYM(FPDFBitmap_FillRect)
    PWK_SYM(FPDFBitmap_GetWidth)
    PWK_SYM(FPDFBitmap_GetHeight)
    PWK_SYM(FPDFBitmap_GetFormat)
    PWK_SYM(FPDFBitmap_GetStride)
    PWK_SYM(FPDFBitmap_GetBuffer)
    PWK_SYM(FPDFBitmap_Destroy)
    PWK_SYM(FPDF_RenderPageBitmap)
    PWK_SYM(FPDF_FFLDraw)
#undef PWK_SYM
    return x;
  }();
  return a;
}

// Bytes served through the block callback, optionally failing every read.
struct MemoryFile {
  std::string bytes;
  // The true length is still announced, so a load fails at the reading and not at the size.
  bool fail_reads = false;
  FPDF_FILEACCESS access{};

  // The access record points back at this object, so it must stay at one address while the library
  // may read: a copy or a move would leave the pointer aimed at the old object.
  explicit MemoryFile(std::string b, bool fail = false) : bytes(std::move(b)), fail_reads(fail) {
    access.m_FileLen = bytes.size();
    // A lambda without captures converts to the plain C function pointer wanted here; the object
    // comes back through the first argument.
    access.m_GetBlock = [](void* p, unsigned long pos, unsigned char* buf, unsigned long n) {
      auto* self = static_cast<MemoryFile*>(p);
      // Zero tells the library that the read failed. A block reaching past the end is refused
      // whole, not served in part: with 40 bytes, a request for 20 at position 30 ends at 50 and
      // gets nothing.
      if (self->fail_reads || pos + n > self->bytes.size()) return 0;
      std::memcpy(buf, self->bytes.data() + pos, n);
      return 1;
    };
    access.m_Param = this;
  }
};

// Opened as binary so the offsets in the PDF stay true. A file that cannot be opened gives an
// empty string.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PdfiumLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(api().handle, nullptr) << dlerror();
    api().FPDF_InitLibrary();
  }
  // Releases what blue_square_page() opened, from the inside out. It runs before the members are
  // destroyed, so the bytes behind the document are still there when it is closed.
  void TearDown() override {
    if (page_ != nullptr) api().FPDF_ClosePage(page_);
    if (doc_ != nullptr) api().FPDF_CloseDocument(doc_);
    api().FPDF_DestroyLibrary();
  }

  // Page 0 of a 100 x 100 point PDF with a blue square in its top-left quarter; closed with the
  // test.
  FPDF_PAGE blue_square_page() {
    make_pdf(dir / "blue.pdf", {{100, 100, {{0, 0, 50, 50, 0, 0, 1}}}});
    // Kept in a member because the document outlives this function and its access record lies
    // inside this object. Call the function at most once per test: a second call would replace the
    // document and page without closing the first ones.
    file_ = std::make_unique<MemoryFile>(read_all(dir / "blue.pdf"));
    doc_ = api().FPDF_LoadCustomDocument(&file_->access, nullptr);
    EXPECT_NE(doc_, nullptr);
    page_ = doc_ ? api().FPDF_LoadPage(doc_, 0) : nullptr;
    return page_;
  }

  // Renders page 0 of `pdf` into a new BGRA bitmap of w x h, white first.
  std::vector<std::uint8_t> render(const std::string& pdf, int w, int h, int rotate, int flags,
                                   bool with_form = false, FPDF_DWORD fill = 0xFFFFFFFF) {
    const Api& a = api();
    MemoryFile file(pdf);
    FPDF_DOCUMENT doc = a.FPDF_LoadCustomDocument(&file.access, nullptr);
    EXPECT_NE(doc, nullptr);
    // The caller gets an empty vector, so check its size before reading pixels by index.
    if (doc == nullptr) return {};
    FPDF_FORMFILLINFO info{};
    // The form test shows that version 3 is refused; 1 is accepted here.
    info.version = 1;
    FPDF_FORMHANDLE form = with_form ? a.FPDFDOC_InitFormFillEnvironment(doc, &info) : nullptr;
    FPDF_PAGE page = a.FPDF_LoadPage(doc, 0);
    FPDF_BITMAP bm = a.FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
    a.FPDFBitmap_FillRect(bm, 0, 0, w, h, fill);
    a.FPDF_RenderPageBitmap(bm, page, 0, 0, w, h, rotate, flags);
    // Drawn after the page so that the fields lie on top of its content.
    if (form) a.FPDF_FFLDraw(form, bm, page, 0, 0, w, h, rotate, flags);
    const int stride = a.FPDFBitmap_GetStride(bm);
    // The result is packed without gaps, w * 4 bytes to a row, which is the layout px() counts on.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    auto* buf = static_cast<const std::uint8_t*>(a.FPDFBitmap_GetBuffer(bm));
    // Copied row by row, because the bitmap's stride may be larger than w * 4.
    for (int y = 0; y < h; ++y) std::memcpy(&pixels[y * w * 4], buf + y * stride, w * 4);
    a.FPDFBitmap_Destroy(bm);
    // The page goes before the form environment, and that before the document both belong to.
    a.FPDF_ClosePage(page);
    if (form) a.FPDFDOC_ExitFormFillEnvironment(form);
    a.FPDF_CloseDocument(doc);
    return pixels;
  }

  TempDir dir;

 private:
  // On the heap, so its address holds for as long as the document may read from it.
  std::unique_ptr<MemoryFile> file_;
  FPDF_DOCUMENT doc_ = nullptr;
  FPDF_PAGE page_ = nullptr;
};

// Four bytes of a pixel in memory order. Their meaning depends on how it was drawn: B G R A by
// default, R G B A with FPDF_REVERSE_BYTE_ORDER.
struct Px {
  int c0, c1, c2, c3;
};
Px px(const std::vector<std::uint8_t>& p, int w, int x, int y) {
  // In a bitmap 100 wide, pixel (10, 10) starts at (10 * 100 + 10) * 4 = 4040. There is no range
  // check, so x must stay below w and y below the height.
  const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
  return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

TEST_F(PdfiumLibrary, DocumentPagesAndSizes) {
  make_pdf(dir / "two.pdf", {{kLetterW, kLetterH, {}}, {kA4W, kA4H, {}}});
  MemoryFile file(read_all(dir / "two.pdf"));
  const Api& a = api();
  FPDF_DOCUMENT doc = a.FPDF_LoadCustomDocument(&file.access, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(a.FPDF_GetPageCount(doc), 2);
  EXPECT_EQ(a.FPDF_GetFormType(doc), FORMTYPE_NONE);

  const struct {
    int index;
    float w, h;
  } cases[] = {{0, 612, 792}, {1, 595, 842}};
  for (const auto& c : cases) {
    FPDF_PAGE page = a.FPDF_LoadPage(doc, c.index);
    ASSERT_NE(page, nullptr) << c.index;
    EXPECT_FLOAT_EQ(a.FPDF_GetPageWidthF(page), c.w);
    EXPECT_FLOAT_EQ(a.FPDF_GetPageHeightF(page), c.h);
    a.FPDF_ClosePage(page);
  }
  // Page indexes start at 0, so with two pages 2 is the first one past the end. Both that and a
  // negative index answer null.
  EXPECT_EQ(a.FPDF_LoadPage(doc, 2), nullptr);
  EXPECT_EQ(a.FPDF_LoadPage(doc, -1), nullptr);
  a.FPDF_CloseDocument(doc);
}

TEST_F(PdfiumLibrary, LoadFailuresReportTheirReason) {
  make_pdf(dir / "ok.pdf", {{kLetterW, kLetterH, {}}});
  // The same sound bytes serve two cases: cut to 40 they keep the header but lose the rest, a
  // format error; whole but with a failing reader they give a file error.
  const std::string good = read_all(dir / "ok.pdf");
  const struct {
    const char* label;
    std::string bytes;
    bool fail_reads;
    unsigned long error;
  } cases[] = {
      {"not a pdf", std::string("\x89PNG\r\n\x1a\n not a pdf at all", 25), false, FPDF_ERR_FORMAT},
      {"empty", "", false, FPDF_ERR_FORMAT},
      {"truncated", good.substr(0, 40), false, FPDF_ERR_FORMAT},
      {"reader fails", good, true, FPDF_ERR_FILE},
  };
  for (const auto& c : cases) {
    MemoryFile file(c.bytes, c.fail_reads);
    EXPECT_EQ(api().FPDF_LoadCustomDocument(&file.access, nullptr), nullptr) << c.label;
    // Read straight after the load, since it tells about the latest call.
    EXPECT_EQ(api().FPDF_GetLastError(), c.error) << c.label;
  }
}

TEST_F(PdfiumLibrary, BitmapsAreMadeFilledAndRefused) {
  const Api& a = api();
  FPDF_BITMAP bm = a.FPDFBitmap_CreateEx(3, 2, FPDFBitmap_BGRA, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(a.FPDFBitmap_GetWidth(bm), 3);
  EXPECT_EQ(a.FPDFBitmap_GetHeight(bm), 2);
  EXPECT_EQ(a.FPDFBitmap_GetFormat(bm), FPDFBitmap_BGRA);
  // Three pixels of four bytes need 12; the library may pad the row beyond that.
  EXPECT_GE(a.FPDFBitmap_GetStride(bm), 12);
  // Colours are given as 0xAARRGGBB and stored as B G R A, so 0xFF102030 lies in memory as 30 20
  // 10 FF.
  a.FPDFBitmap_FillRect(bm, 0, 0, 3, 2, 0xFF102030);
  a.FPDFBitmap_FillRect(bm, 2, 1, 10, 10, 0x80405060);  // clipped to the one last pixel
  const auto* p = static_cast<const std::uint8_t*>(a.FPDFBitmap_GetBuffer(bm));
  const int stride = a.FPDFBitmap_GetStride(bm);
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x30, 0x20, 0x10, 0xFF}));
  // Row 1, pixel 2: one stride plus 2 * 4 bytes. The bytes are the fill colour itself, alpha 0x80
  // included, so a fill replaces what was there and does not blend with it.
  EXPECT_EQ(std::vector<int>(p + stride + 8, p + stride + 12), (std::vector<int>{0x60, 0x50, 0x40, 0x80}));
  a.FPDFBitmap_Destroy(bm);

  // Covers a zero or negative side, an unknown format, and sizes whose byte count overflows: at
  // four bytes a pixel, a row of 1 << 30 pixels alone takes 2 to the power of 32 bytes. The last
  // two exceed cairo's limit of 32767 a side.
  const struct {
    int w, h, format;
  } refused[] = {{0, 10, FPDFBitmap_BGRA}, {10, 0, FPDFBitmap_BGRA}, {-5, 10, FPDFBitmap_BGRA},
                 {10, 10, 7}, {1 << 30, 1 << 30, FPDFBitmap_BGRA},
                 // wider or taller than cairo can draw: refused before any memory is taken
                 {32768, 1, FPDFBitmap_BGRA}, {1, 40000, FPDFBitmap_BGRx}};
  for (const auto& c : refused) {
    EXPECT_EQ(a.FPDFBitmap_CreateEx(c.w, c.h, c.format, nullptr, 0), nullptr) << c.w << "x" << c.h;
  }
}

// The library keeps the buffers of a finished render for the next one: a bitmap made on a
// buffer used before still starts all zero, and a document read into one (also after a failed
// read) is the document as read now.
TEST_F(PdfiumLibrary, ReusedBuffersStartClean) {
  const Api& a = api();
  for (int round = 0; round < 4; ++round) {
    // Each size again right after itself, and more sizes than buffers are kept.
    for (const int w : {64, 64, 48, 48, 80, 64}) {
      FPDF_BITMAP bm = a.FPDFBitmap_CreateEx(w, 40, FPDFBitmap_BGRA, nullptr, 0);
      ASSERT_NE(bm, nullptr);
      const auto* p = static_cast<const std::uint8_t*>(a.FPDFBitmap_GetBuffer(bm));
      // Counts whole strides, so any padding at the end of a row is checked too.
      const std::size_t size = static_cast<std::size_t>(a.FPDFBitmap_GetStride(bm)) * 40;
      EXPECT_TRUE(std::all_of(p, p + size, [](std::uint8_t b) { return b == 0; }))
          << "round " << round << ", width " << w;
      // None of the four bytes of this colour is zero, so any of them surviving into the next
      // bitmap would be seen.
      a.FPDFBitmap_FillRect(bm, 0, 0, w, 40, 0xFF102030);
      a.FPDFBitmap_Destroy(bm);
    }
    // Filling part of a reused buffer leaves the rest zero.
    FPDF_BITMAP part = a.FPDFBitmap_CreateEx(64, 40, FPDFBitmap_BGRA, nullptr, 0);
    ASSERT_NE(part, nullptr);
    a.FPDFBitmap_FillRect(part, 0, 0, 64, 20, 0xFF405060);
    const auto* p = static_cast<const std::uint8_t*>(a.FPDFBitmap_GetBuffer(part));
    const int stride = a.FPDFBitmap_GetStride(part);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x60, 0x50, 0x40, 0xFF}));
    // Rows 20 to 39, below the filled half.
    EXPECT_TRUE(std::all_of(p + 20 * stride, p + 40 * stride, [](std::uint8_t b) { return b == 0; }))
        << "round " << round;
    // Covers the whole bitmap again, so the next round meets a used buffer and not a half empty
    // one.
    a.FPDFBitmap_FillRect(part, 0, 0, 64, 40, 0xFF102030);
    a.FPDFBitmap_Destroy(part);
  }

  make_pdf(dir / "blue.pdf", {{100, 100, {{0, 0, 50, 50, 0, 0, 1}}}});
  make_pdf(dir / "two.pdf", {{kLetterW, kLetterH, {}}, {kA4W, kA4H, {}}});
  std::string blue = read_all(dir / "blue.pdf");
  std::string two = read_all(dir / "two.pdf");
  // The same length (white space after the end is allowed): the buffer of one serves the other.
  const std::size_t size = std::max(blue.size(), two.size());
  blue.resize(size, ' ');
  two.resize(size, ' ');
  const struct {
    const std::string* bytes;
    int pages;
  } documents[] = {{&blue, 1}, {&two, 2}};
  for (int round = 0; round < 3; ++round) {
    // Has the same length as the two documents, so whatever buffer the failed read leaves behind
    // fits the next load. That load is the one-page document, so an answer of 2 would betray old
    // content.
    MemoryFile failing(two, true);
    EXPECT_EQ(a.FPDF_LoadCustomDocument(&failing.access, nullptr), nullptr);
    for (const auto& d : documents) {
      MemoryFile file(*d.bytes);
      FPDF_DOCUMENT doc = a.FPDF_LoadCustomDocument(&file.access, nullptr);
      ASSERT_NE(doc, nullptr) << round;
      EXPECT_EQ(a.FPDF_GetPageCount(doc), d.pages) << round;
      a.FPDF_CloseDocument(doc);
    }
  }
  // The page count alone would not show damaged page content, so one document is also drawn.
  const auto pixels = render(blue, 100, 100, 0, 0);
  EXPECT_EQ(px(pixels, 100, 10, 10).c0, 255);  // blue in B G R A
}

// A 100 x 100 point page, blue square in its top-left quarter, drawn on a 100 x 100 bitmap.
TEST_F(PdfiumLibrary, RenderPlacesShapesWithByteOrderAndRotation) {
  make_pdf(dir / "blue.pdf", {{100, 100, {{0, 0, 50, 50, 0, 0, 1}}}});
  const std::string pdf = read_all(dir / "blue.pdf");
  const struct {
    int rotate, flags;
    // The square fills the top-left quarter, centred on (25, 25). One clockwise quarter turn takes
    // that centre to (75, 25), two to (75, 75) and three to (25, 75).
    int qx, qy;      // centre of the quarter that must be blue
    Px blue_bytes;   // how blue is stored
  } cases[] = {
      {0, FPDF_ANNOT, 25, 25, {255, 0, 0, 255}},
      {0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER, 25, 25, {0, 0, 255, 255}},
      {1, FPDF_ANNOT, 75, 25, {255, 0, 0, 255}},  // a quarter turn clockwise: top right
      {2, FPDF_ANNOT, 75, 75, {255, 0, 0, 255}},
      {3, FPDF_ANNOT, 25, 75, {255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    auto pixels = render(pdf, 100, 100, c.rotate, c.flags);
    // Must stop the test: a failed load gives an empty vector, and px() would then read outside
    // it.
    ASSERT_EQ(pixels.size(), 100u * 100u * 4u);
    const Px in = px(pixels, 100, c.qx, c.qy);
    EXPECT_EQ(std::vector<int>({in.c0, in.c1, in.c2, in.c3}),
              std::vector<int>({c.blue_bytes.c0, c.blue_bytes.c1, c.blue_bytes.c2, c.blue_bytes.c3}))
        << "rotate " << c.rotate << " flags " << c.flags;
    // Mirrored through the middle: for a blue centre at (75, 25) this looks at (25, 75).
    const Px out = px(pixels, 100, 100 - c.qx, 100 - c.qy);  // the opposite quarter stays white
    EXPECT_EQ(std::vector<int>({out.c0, out.c1, out.c2, out.c3}), std::vector<int>({255, 255, 255, 255}))
        << "rotate " << c.rotate;
  }
}

// Drawing a page must not flatten the bitmap onto white. The fill 0x80FF0000 has to come back as
// 0, 0, 255, 128; with colour multiplied by alpha the red byte would be about 128. Inside the
// square the opaque blue hides either fill.
TEST_F(PdfiumLibrary, RenderKeepsATranslucentBackground) {
  make_pdf(dir / "blue.pdf", {{100, 100, {{0, 0, 50, 50, 0, 0, 1}}}});
  const struct {
    FPDF_DWORD fill;
    std::vector<int> outside;
  } cases[] = {
      {0x00000000, {0, 0, 0, 0}},
      {0x80FF0000, {0, 0, 255, 128}},  // half-transparent red, straight alpha
  };
  for (const auto& c : cases) {
    auto pixels = render(read_all(dir / "blue.pdf"), 100, 100, 0, FPDF_ANNOT, false, c.fill);
    const Px in = px(pixels, 100, 25, 25), out = px(pixels, 100, 75, 75);
    EXPECT_EQ(std::vector<int>({in.c0, in.c1, in.c2, in.c3}), std::vector<int>({255, 0, 0, 255})) << c.fill;
    EXPECT_EQ(std::vector<int>({out.c0, out.c1, out.c2, out.c3}), c.outside) << c.fill;
  }
}

TEST_F(PdfiumLibrary, RenderIntoEveryBitmapFormat) {
  const Api& a = api();
  // One page is drawn into all the formats, and TearDown closes it.
  FPDF_PAGE page = blue_square_page();
  ASSERT_NE(page, nullptr);
  const struct {
    int format;
    // The length of this list also gives the bytes per pixel. Gray has a single brightness byte,
    // where pure blue gives 29. BGRx has no alpha, but its fourth byte is still expected to be
    // 255.
    std::vector<int> blue;   // the bytes of one pixel inside the square
    std::vector<int> white;  // and outside it
  } cases[] = {
      {FPDFBitmap_Gray, {29}, {255}},
      {FPDFBitmap_BGR, {255, 0, 0}, {255, 255, 255}},
      {FPDFBitmap_BGRx, {255, 0, 0, 255}, {255, 255, 255, 255}},
      {FPDFBitmap_BGRA, {255, 0, 0, 255}, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // An odd stride of our own buffer takes the path that does not draw in place.
    const int bpp = static_cast<int>(c.blue.size());
    // 100 * bpp is even, so adding 3 makes the stride odd: 103, 303 and 403 for one, three and
    // four bytes a pixel.
    const int stride = 100 * bpp + 3;
    // The extra byte lets the bitmap begin at offset 1, so its first row is misaligned as well.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride) * 100 + 1);
    FPDF_BITMAP bm = a.FPDFBitmap_CreateEx(100, 100, c.format, buffer.data() + 1, stride);
    ASSERT_NE(bm, nullptr);
    a.FPDFBitmap_FillRect(bm, 0, 0, 100, 100, 0xFFFFFFFF);
    a.FPDF_RenderPageBitmap(bm, page, 0, 0, 100, 100, 0, FPDF_ANNOT);
    // Skips the spare byte, 25 rows and 25 pixels: for BGR that is 1 + 25 * 303 + 25 * 3 = 7651.
    const std::uint8_t* in = buffer.data() + 1 + 25 * stride + 25 * bpp;
    const std::uint8_t* out = buffer.data() + 1 + 75 * stride + 75 * bpp;
    EXPECT_EQ(std::vector<int>(in, in + bpp), c.blue);
    EXPECT_EQ(std::vector<int>(out, out + bpp), c.white);
    // The pixels belong to the vector, which outlives the bitmap made over them.
    a.FPDFBitmap_Destroy(bm);
  }
}

TEST_F(PdfiumLibrary, FormDocumentsHaveAFormTypeAndTheirFieldsAreDrawn) {
  const Api& a = api();
  MemoryFile file(form_pdf_bytes());
  FPDF_DOCUMENT doc = a.FPDF_LoadCustomDocument(&file.access, nullptr);
  ASSERT_NE(doc, nullptr) << a.FPDF_GetLastError();
  EXPECT_EQ(a.FPDF_GetFormType(doc), FORMTYPE_ACRO_FORM);
  FPDF_FORMFILLINFO info{};
  info.version = 3;  // unknown versions are refused
  EXPECT_EQ(a.FPDFDOC_InitFormFillEnvironment(doc, &info), nullptr);
  a.FPDF_CloseDocument(doc);

  // Loads the bytes afresh, this time with a form environment, so that the field drawing pass
  // runs.
  auto pixels = render(form_pdf_bytes(), 200, 200, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER, true);
  // The field covers 50 to 150 both ways, so (100, 100) is its middle and (10, 10) below lies
  // outside it.
  const Px field = px(pixels, 200, 100, 100);
  EXPECT_EQ(std::vector<int>({field.c0, field.c1, field.c2}), std::vector<int>({0, 255, 0}));
  const Px corner = px(pixels, 200, 10, 10);
  EXPECT_EQ(std::vector<int>({corner.c0, corner.c1, corner.c2}), std::vector<int>({255, 255, 255}));
}

// The form type is the catalog's: an interactive form makes an AcroForm (fields or none), one
// carrying XFA an XFA form, and a widget outside any form makes no form.
TEST_F(PdfiumLibrary, FormTypeComesFromTheCatalog) {
  // Listed among the page's annotations in all the hand-written documents, also in the one without
  // a form, so a widget by itself must not count as a form.
  const std::string widget =
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [10 10 50 50] /P 3 0 R >>";
  // Object 5 is an empty stream; object 6, when given, is `sixth`.
  auto document = [&](const std::string& catalog_extra, const std::string& sixth = "") {
    // An object's number is its place in this list plus one, and the references inside the texts
    // rely on that: the widget must stay fourth and the stream fifth.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
        widget,
        "<< /Length 0 >>\nstream\n\nendstream",
    };
    // Without it the document ends at object 5, so the case that refers to object 7 points at
    // nothing and has to count as having no form.
    if (!sixth.empty()) objects.push_back(sixth);
    return pdf_from_objects(objects);
  };
  const struct {
    const char* label;
    // Left empty, it stands for the file drawn by cairo below.
    std::string pdf;
    int form_type;
  } cases[] = {
      {"no form", document(""), FORMTYPE_NONE},
      {"a form with its field", document("/AcroForm << /Fields [4 0 R] >>"), FORMTYPE_ACRO_FORM},
      {"a form without fields", document("/AcroForm << /Fields [] >>"), FORMTYPE_ACRO_FORM},
      {"a form by reference", document("/AcroForm 6 0 R", "<< /Fields [4 0 R] >>"), FORMTYPE_ACRO_FORM},
      {"a reference to nothing", document("/AcroForm 7 0 R"), FORMTYPE_NONE},
      {"XFA", document("/AcroForm << /Fields [] /XFA 5 0 R >>"), FORMTYPE_XFA_FOREGROUND},
      {"XFA to be drawn", document("/AcroForm << /Fields [] /XFA [(t) 5 0 R] >> /NeedsRendering true"),
       FORMTYPE_XFA_FULL},
      {"cairo's own PDF", "", FORMTYPE_NONE},
  };
  make_pdf(dir / "plain.pdf", {letter_with_red_square()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFile file(c.pdf.empty() ? read_all(dir / "plain.pdf") : c.pdf);
    FPDF_DOCUMENT doc = api().FPDF_LoadCustomDocument(&file.access, nullptr);
    ASSERT_NE(doc, nullptr) << api().FPDF_GetLastError();
    EXPECT_EQ(api().FPDF_GetFormType(doc), c.form_type);
    api().FPDF_CloseDocument(doc);
  }
}

// Drawing answers nothing, so a draw cairo refuses is told through the last error, and the
// caller's bitmap is left as it was rather than passed off as the page.
TEST_F(PdfiumLibrary, AFailedDrawIsReportedAndLeavesTheBitmapAlone) {
  const Api& a = api();
  FPDF_PAGE page = blue_square_page();
  ASSERT_NE(page, nullptr);
  const struct {
    int w, h;
    unsigned long error;
  } cases[] = {
      {40000, 2, FPDF_ERR_PAGE},  // wider than a cairo surface can be
      {2, 40000, FPDF_ERR_PAGE},
      {100, 100, FPDF_ERR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // Filled with a marker value, so that any byte written by a refused draw shows.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.w) * c.h * 4, 0x7F);
    // Works at 40000 pixels because the memory is the caller's; the bitmap test shows that such a
    // size is refused when the library has to supply the buffer.
    FPDF_BITMAP bm = a.FPDFBitmap_CreateEx(c.w, c.h, FPDFBitmap_BGRA, buffer.data(), c.w * 4);
    ASSERT_NE(bm, nullptr);
    a.FPDF_RenderPageBitmap(bm, page, 0, 0, c.w, c.h, 0, FPDF_ANNOT);
    // The good draw comes last on purpose of the check: after two failures it must set the error
    // back to success, or a caller would take a finished page for a failed one.
    EXPECT_EQ(a.FPDF_GetLastError(), c.error);
    // A successful draw changes the buffer, so the marker is looked for only after a failure.
    if (c.error != FPDF_ERR_SUCCESS) {
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0x7F; }));
    }
    a.FPDFBitmap_Destroy(bm);
  }
}

}  // namespace
