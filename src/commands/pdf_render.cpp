/*
 * Counts the pages of a pattern's PDF and renders single pages to JPEG files in a per-pattern
 * cache, using a Pdfium library loaded at run time. Each use opens a session that takes a
 * process-wide lock, loads the library and resolves its functions; the document, form environment,
 * page and bitmap are then opened in turn and released in reverse. They reach Pdfium through the
 * session's function table, so the session must outlive them. A render request first looks for the
 * cached file and starts Pdfium only when it is absent, then answers with the file's bytes as a
 * data URI.
 */
#include "commands/pdf_render.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/patterns.h"
#include "fs/atomic_write.h"
#include "fs/file_io.h"
#include "fs/workspace.h"
#include "json/record.h"
#include "pdfium_api.h"
#include "util/ids.h"

namespace purlwick_lib::commands::patterns {

namespace {

namespace ws = fs::workspace;

// Draws annotations too, and makes Pdfium write R, G, B order, which is what encode_jpeg's
// TJPF_RGBX expects. Dropping the byte-order flag alone would swap red and blue.
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;
constexpr float kMaxJpegSide = 65500.0f;
constexpr int kJpegQuality = 75;

// Serialises every Pdfium session in the process, from loading to unloading.
std::mutex g_pdfium_mutex;

// The Pdfium functions used here, found by dlsym. Taking the types from the header with decltype
// keeps every call checked against the declared signature.
struct PdfiumApi {
  decltype(&FPDF_InitLibrary) InitLibrary = nullptr;
  decltype(&FPDF_DestroyLibrary) DestroyLibrary = nullptr;
  decltype(&FPDF_LoadCustomDocument) LoadCustomDocument = nullptr;
  decltype(&FPDF_GetLastError) GetLastError = nullptr;
  decltype(&FPDFDOC_InitFormFillEnvironment) InitFormFillEnvironment = nullptr;
  decltype(&FPDF_GetFormType) GetFormType = nullptr;
  decltype(&FPDFDOC_ExitFormFillEnvironment) ExitFormFillEnvironment = nullptr;
  decltype(&FPDF_GetPageCount) GetPageCount = nullptr;
  decltype(&FPDF_LoadPage) LoadPage = nullptr;
  decltype(&FPDF_ClosePage) ClosePage = nullptr;
  decltype(&FPDF_GetPageWidthF) GetPageWidthF = nullptr;
  decltype(&FPDF_GetPageHeightF) GetPageHeightF = nullptr;
  decltype(&FPDFBitmap_CreateEx) BitmapCreateEx = nullptr;
  decltype(&FPDFBitmap_FillRect) BitmapFillRect = nullptr;
  decltype(&FPDF_RenderPageBitmap) RenderPageBitmap = nullptr;
  decltype(&FPDF_FFLDraw) FFLDraw = nullptr;
  decltype(&FPDFBitmap_GetWidth) BitmapGetWidth = nullptr;
  decltype(&FPDFBitmap_GetHeight) BitmapGetHeight = nullptr;
  decltype(&FPDFBitmap_GetFormat) BitmapGetFormat = nullptr;
  decltype(&FPDFBitmap_GetStride) BitmapGetStride = nullptr;
  decltype(&FPDFBitmap_GetBuffer) BitmapGetBuffer = nullptr;
  decltype(&FPDFBitmap_Destroy) BitmapDestroy = nullptr;
  decltype(&FPDF_CloseDocument) CloseDocument = nullptr;
};

// F is deduced from the table field, so the cast takes that field's type. The name string is not
// checked against it, so the two must be kept in step by hand.
template <class F>
bool resolve(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

// All or nothing: the chain stops at the first missing symbol, so code holding a session can call
// any entry without a null test. A new field in PdfiumApi needs a line here as well.
bool resolve_all(void* h, PdfiumApi& a) {
  return resolve(h, "FPDF_InitLibrary", a.InitLibrary) &&
         resolve(h, "FPDF_DestroyLibrary", a.DestroyLibrary) &&
         resolve(h, "FPDF_LoadCustomDocument", a.LoadCustomDocument) &&
         resolve(h, "FPDF_GetLastError", a.GetLastError) &&
         resolve(h, "FPDFDOC_InitFormFillEnvironment", a.InitFormFillEnvironment) &&
         resolve(h, "FPDF_GetFormType", a.GetFormType) &&
         resolve(h, "FPDFDOC_ExitFormFillEnvironment", a.ExitFormFillEnvironment) &&
         resolve(h, "FPDF_GetPageCount", a.GetPageCount) &&
         resolve(h, "FPDF_LoadPage", a.LoadPage) && resolve(h, "FPDF_ClosePage", a.ClosePage) &&
         resolve(h, "FPDF_GetPageWidthF", a.GetPageWidthF) &&
         resolve(h, "FPDF_GetPageHeightF", a.GetPageHeightF) &&
         resolve(h, "FPDFBitmap_CreateEx", a.BitmapCreateEx) &&
         resolve(h, "FPDFBitmap_FillRect", a.BitmapFillRect) &&
         resolve(h, "FPDF_RenderPageBitmap", a.RenderPageBitmap) &&
         resolve(h, "FPDF_FFLDraw", a.FFLDraw) &&
         resolve(h, "FPDFBitmap_GetWidth", a.BitmapGetWidth) &&
         resolve(h, "FPDFBitmap_GetHeight", a.BitmapGetHeight) &&
         resolve(h, "FPDFBitmap_GetFormat", a.BitmapGetFormat) &&
         resolve(h, "FPDFBitmap_GetStride", a.BitmapGetStride) &&
         resolve(h, "FPDFBitmap_GetBuffer", a.BitmapGetBuffer) &&
         resolve(h, "FPDFBitmap_Destroy", a.BitmapDestroy) &&
         resolve(h, "FPDF_CloseDocument", a.CloseDocument);
}

// Opens one candidate and resolves every entry point; nullptr (handle closed) on any failure.
void* open_library(const char* file, PdfiumApi& api) {
  // RTLD_LOCAL keeps the library's symbols from serving later loaded libraries.
  void* h = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
  if (h == nullptr) return nullptr;
  if (!resolve_all(h, api)) {
    dlclose(h);
    // Clears the entries that did resolve, since they point into the library just closed and the
    // caller may try another candidate with the same table.
    api = PdfiumApi{};
    return nullptr;
  }
  return h;
}

// Converting an out-of-range float to an integer is undefined, so the ends are clamped first: -3
// gives 0, 816.9 gives 816 and 5e9 gives 4294967295. The upper bound is 2^32, because the largest
// 32-bit value itself has no exact float.
std::uint32_t saturate_u32(float f) {
  if (!(f > 0.0f)) return 0;  // NaN, zero and below
  if (f >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(f);
}

// The number stays in the text, so a code without a case here can still be told apart.
std::string describe_pdfium_error(unsigned long code) {
  const char* what = "unknown error";
  switch (code) {
    case FPDF_ERR_FILE: what = "file not found or could not be opened"; break;
    case FPDF_ERR_FORMAT: what = "not a PDF file or the file is damaged"; break;
    case FPDF_ERR_PASSWORD: what = "the document is protected by a password"; break;
    case FPDF_ERR_SECURITY: what = "unsupported security scheme"; break;
    case FPDF_ERR_PAGE: what = "page not found or content error"; break;
    default: break;
  }
  return std::string(what) + " (Pdfium error " + std::to_string(code) + ")";
}

// The PDF file, opened by us and read by Pdfium through the block callback for as long as the
// document is open.
struct PdfFile {
  // -1 means not opened, and the destructor then closes nothing.
  int fd = -1;
  FPDF_FILEACCESS access{};

  PdfFile() = default;
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;
  ~PdfFile() {
    if (fd >= 0) ::close(fd);
  }

  // Pdfium's read callback: nonzero means the whole block was delivered, 0 means failure. pread
  // may return less than asked, so the loop goes on until size is 0. An interrupted call is
  // retried, and end of file with bytes still wanted counts as failure.
  static int get_block(void* param, unsigned long position, unsigned char* buf,
                       unsigned long size) {
    const int fd = static_cast<PdfFile*>(param)->fd;
    while (size > 0) {
      const ssize_t n = ::pread(fd, buf, size, static_cast<off_t>(position));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      buf += n;
      position += static_cast<unsigned long>(n);
      size -= static_cast<unsigned long>(n);
    }
    return 1;
  }
};

// A loaded document with the file it reads from; closed before the file.
class Document {
 public:
  // Keeps a pointer to the function table, so the table must stay at its address until the
  // document is closed.
  Document(const PdfiumApi& api, std::unique_ptr<PdfFile> file, FPDF_DOCUMENT doc)
      : api_(&api), file_(std::move(file)), doc_(doc) {}
  // Nulls the source's handle, so that only the new owner closes the document. load_document needs
  // the move to hand its result out in a Result.
  Document(Document&& o) noexcept
      : api_(o.api_), file_(std::move(o.file_)), doc_(std::exchange(o.doc_, nullptr)) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document& operator=(Document&&) = delete;
  ~Document() {
    if (doc_ != nullptr) api_->CloseDocument(doc_);
  }
  FPDF_DOCUMENT get() const { return doc_; }

 private:
  const PdfiumApi* api_;
  std::unique_ptr<PdfFile> file_;
  FPDF_DOCUMENT doc_;
};

}  // namespace

// One loaded and initialised Pdfium together with the lock that guards it. The handle and the
// table are valid only as a pair, as the table points into the loaded library.
class PdfiumSession {
 public:
  std::unique_lock<std::mutex> lock;
  void* handle = nullptr;
  PdfiumApi api;
};

void PdfiumSessionDeleter::operator()(PdfiumSession* s) const {
  // The order is fixed: the library is shut down through its own function while its code is still
  // mapped, then unloaded, and only then may another thread start a session.
  s->api.DestroyLibrary();
  dlclose(s->handle);
  delete s;  // releases the process-wide lock last
}

// Blocks until any other session has ended. The mutex is not recursive, so a thread that holds a
// session must not ask for a second one.
Result<PdfiumSessionPtr> pdfium_init(const shell::AppHandle& app) {
  // Held by a plain unique_ptr until InitLibrary has run. An early return then just frees the
  // object and the lock, whereas PdfiumSessionDeleter would call a null DestroyLibrary.
  auto session = std::make_unique<PdfiumSession>();
  session->lock = std::unique_lock<std::mutex>(g_pdfium_mutex);
  // A copy in the resource directory is preferred. If it is absent or does not load completely,
  // the bare name below leaves the search to the system's loader.
  if (auto dir = app.resource_dir()) {
    const fs::Path candidate = *dir / "libpdfium.so";
    if (fs::NativeBackend{}.exists(candidate)) {
      session->handle = open_library(candidate.c_str(), session->api);
    }
  }
  if (session->handle == nullptr) session->handle = open_library("libpdfium.so", session->api);
  if (session->handle == nullptr) return fail(PwkError::not_found(std::string(kPdfiumNotFound)));
  session->api.InitLibrary();
  return PdfiumSessionPtr(session.release());
}

namespace {

// The prefix opens each error message, so the caller's operation can be told from the text. On
// every failure the unique_ptr closes the file.
Result<Document> load_document(const PdfiumApi& api, const fs::Path& path,
                               std::string_view prefix) {
  auto file = std::make_unique<PdfFile>();
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file->fd < 0) {
    return fail(PwkError::not_found(std::string(prefix) + error::IoError::from_errno(errno).text()));
  }
  struct stat st;
  if (::fstat(file->fd, &st) != 0) {
    return fail(PwkError::not_found(std::string(prefix) + error::IoError::from_errno(errno).text()));
  }
  file->access.m_FileLen = static_cast<unsigned long>(st.st_size);
  file->access.m_GetBlock = &PdfFile::get_block;
  // Pdfium keeps using this pointer and the access structure while the document is open. PdfFile
  // lives on the heap so that its address holds when the Document is moved.
  file->access.m_Param = file.get();
  FPDF_DOCUMENT doc = api.LoadCustomDocument(&file->access, nullptr);
  if (doc == nullptr) {
    return fail(PwkError::not_found(std::string(prefix) + describe_pdfium_error(api.GetLastError())));
  }
  return Document(api, std::move(file), doc);
}

// Owns the form environment, which draws form field contents. Pdfium refers to info for as long as
// the environment exists, so the two live together and copying is off.
struct FormEnv {
  const PdfiumApi* api;
  FPDF_FORMFILLINFO info{};
  FPDF_FORMHANDLE handle = nullptr;
  explicit FormEnv(const PdfiumApi& a) : api(&a) { info.version = 1; }
  FormEnv(const FormEnv&) = delete;
  FormEnv& operator=(const FormEnv&) = delete;
  ~FormEnv() {
    if (handle != nullptr) api->ExitFormFillEnvironment(handle);
  }
};

// Closes the page on every return path. A null page, from a failed load, is allowed and skipped.
struct PageHandle {
  const PdfiumApi* api;
  FPDF_PAGE page;
  PageHandle(const PdfiumApi* a, FPDF_PAGE p) : api(a), page(p) {}
  PageHandle(const PageHandle&) = delete;
  PageHandle& operator=(const PageHandle&) = delete;
  ~PageHandle() {
    if (page != nullptr) api->ClosePage(page);
  }
};

struct BitmapHandle {
  const PdfiumApi* api;
  FPDF_BITMAP bitmap;
  BitmapHandle(const PdfiumApi* a, FPDF_BITMAP b) : api(a), bitmap(b) {}
  BitmapHandle(const BitmapHandle&) = delete;
  BitmapHandle& operator=(const BitmapHandle&) = delete;
  ~BitmapHandle() {
    if (bitmap != nullptr) api->BitmapDestroy(bitmap);
  }
};

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  // When the system gives no figure, the largest value lets any size through that a JPEG can hold.
  if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// %g gives six significant digits without trailing zeros: 612 prints as "612", 595.276 as
// "595.276". The longest result fits well within 32 bytes.
std::string float_text(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  return buf;
}

// Baseline JPEG, quality 75, of a 4-byte-per-pixel R G B (A dropped) bitmap.
Result<void> encode_jpeg(const unsigned char* pixels, int width, int height, int stride,
                         const fs::Path& target) {
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return fail(PwkError::io(error::IoError::custom(tjGetErrorStr2(nullptr))));
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  // With jpeg null on entry, TurboJPEG allocates the output buffer itself, and tjFree must release
  // it.
  const int rc = tjCompress2(tj, pixels, width, stride, height, TJPF_RGBX, &jpeg, &jpeg_size,
                             TJSAMP_420, kJpegQuality, 0);
  Result<void> result;
  if (rc != 0) {
    result = fail(PwkError::io(error::IoError::custom(tjGetErrorStr2(tj))));
  } else {
    // Written under a fresh name and renamed into place, so a cache file is either complete or
    // absent, and a render served from the cache never reads one still being written.
    const std::string_view data(reinterpret_cast<const char*>(jpeg), jpeg_size);
    result = fs::write_then_rename(target, fs::TempFile::Fresh,
                                   [data](int fd) { return fs::write_all(fd, data); });
  }
  // Freed only now because the data written above is a view into this buffer. The error text was
  // likewise fetched before tjDestroy.
  tjFree(jpeg);
  tjDestroy(tj);
  return result;
}

// A Pdfium session that draws the page and writes the cache file.
Result<void> render_into_cache(const fs::Path& pdf, std::uint32_t page_no, float scale,
                               const fs::Path& cache_file, const shell::AppHandle& app) {
  auto session = pdfium_init(app);
  if (!session) return fail(session.error());
  const PdfiumApi& api = (*session)->api;

  auto doc = load_document(api, pdf, "pdf: ");
  if (!doc) return fail(doc.error());

  FormEnv form(api);
  form.handle = api.InitFormFillEnvironment(doc->get(), &form.info);
  // A document without a form needs no environment. Clearing the handle makes both the FFLDraw
  // step and the destructor skip it.
  if (form.handle != nullptr && api.GetFormType(doc->get()) == FORMTYPE_NONE) {
    api.ExitFormFillEnvironment(form.handle);
    form.handle = nullptr;
  }

  const std::string page_prefix = "page " + std::to_string(page_no) + ": ";
  const int count = api.GetPageCount(doc->get());
  // Pages count from 0, so a three-page document takes 0 to 2. Comparing in 64 bits keeps a huge
  // page number from turning negative, and what passes fits the int that LoadPage takes.
  if (static_cast<std::int64_t>(page_no) >= static_cast<std::int64_t>(count)) {
    return fail(PwkError::not_found(page_prefix + "outside the document, which has " +
                                    std::to_string(count) + (count == 1 ? " page" : " pages")));
  }
  PageHandle page{&api, api.LoadPage(doc->get(), static_cast<int>(page_no))};
  if (page.page == nullptr) {
    return fail(PwkError::not_found(page_prefix + "could not be loaded (" +
                                    describe_pdfium_error(api.GetLastError()) + ")"));
  }

  const float page_w = api.GetPageWidthF(page.page);
  const float page_h = api.GetPageHeightF(page.page);
  // Written as a negated test so that NaN is refused too. The width is a divisor below.
  if (!(page_w > 0.0f) || !(page_h > 0.0f)) {
    return fail(PwkError::not_found("render: the page has no area (" + float_text(page_w) + " x " +
                                    float_text(page_h) + " points)"));
  }
  // Fixes the width in whole pixels, then scales both sides by the same factor. A page of 612 x
  // 792 points at scale 1 has a target width of 816, so s is 1.3333 and the image is 816 x 1056. A
  // target above the signed 32-bit range turns negative in the cast and is refused below.
  const std::uint32_t w_target = target_width(page_w, scale);
  const float s = static_cast<float>(static_cast<std::int32_t>(w_target)) / page_w;
  const float width_f = std::round(page_w * s);
  const float height_f = std::round(page_h * s);
  // JPEG cannot hold a side above 65500 pixels; refuse before allocating anything.
  if (!(width_f >= 0.0f) || !(height_f >= 0.0f) || width_f > kMaxJpegSide ||
      height_f > kMaxJpegSide) {
    return fail(PwkError::not_found("render: a page image of " + float_text(width_f) + " x " +
                                    float_text(height_f) +
                                    " pixels is outside what a JPEG can hold (at most 65500 per side)"));
  }
  const int width = static_cast<int>(width_f);
  const int height = static_cast<int>(height_f);
  if (!bitmap_fits_memory(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                          physical_memory())) {
    return fail(PwkError::not_found("render: a page image of " + std::to_string(width) + " x " +
                                    std::to_string(height) +
                                    " pixels needs more memory than this computer can spare"));
  }

  // Null buffer and stride 0 let Pdfium allocate the pixels and choose the row length, which is
  // why the stride is read back for the encoder.
  BitmapHandle bitmap{&api, api.BitmapCreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0)};
  if (bitmap.bitmap == nullptr) {
    return fail(PwkError::not_found("render: cannot create a bitmap of " + std::to_string(width) +
                                    " x " + std::to_string(height) + " pixels"));
  }
  // Opaque white as the paper: the encoder drops alpha, so undrawn areas must already hold the
  // final colour. All four bytes are equal, so the byte order makes no difference.
  api.BitmapFillRect(bitmap.bitmap, 0, 0, width, height, 0xFFFFFFFFul);
  // Drawing answers nothing itself but sets the last error when it fails; a failed draw leaves a
  // blank page that must never reach the cache, where it would stay for good. Only a change
  // counts, so a value left from before the draw is not taken for its failure.
  const unsigned long error_before = api.GetLastError();
  api.RenderPageBitmap(bitmap.bitmap, page.page, 0, 0, width, height, 0, kRenderFlags);
  if (const unsigned long code = api.GetLastError();
      code != FPDF_ERR_SUCCESS && code != error_before) {
    return fail(PwkError::not_found("render: the page could not be drawn into " +
                                    std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels (Pdfium error " + std::to_string(code) + ")"));
  }
  // Form fields go on top of the finished page, with the same size and flags so that they line up
  // and share its byte order.
  if (form.handle != nullptr) {
    api.FFLDraw(form.handle, bitmap.bitmap, page.page, 0, 0, width, height, 0, kRenderFlags);
  }

  const int format = api.BitmapGetFormat(bitmap.bitmap);
  // encode_jpeg reads four bytes per pixel, so a format with another layout must not reach it.
  if (format != FPDFBitmap_BGRA && format != FPDFBitmap_BGRx) {
    return fail(PwkError::io(error::IoError::custom("unsupported bitmap format " + std::to_string(format))));
  }
  const auto* pixels = static_cast<const unsigned char*>(api.BitmapGetBuffer(bitmap.bitmap));
  // Whatever the outcome, the bitmap, page, form environment, document and session then end in
  // that order (reverse order of declaration).
  return encode_jpeg(pixels, api.BitmapGetWidth(bitmap.bitmap), api.BitmapGetHeight(bitmap.bitmap),
                     api.BitmapGetStride(bitmap.bitmap), cache_file);
}

}  // namespace

// An 816 x 1056 image has 861696 pixels and passes from 13787136 bytes of memory upwards.
bool bitmap_fits_memory(std::uint32_t width, std::uint32_t height, std::uint64_t memory) {
  // Four bytes a pixel within a quarter of the memory; the pixel count alone cannot wrap.
  return std::uint64_t{width} * height <= memory / 16;
}

// Keeps the scale to one decimal, cutting off the rest: 1.5 gives 15 and 1.25 gives 12.
std::uint32_t scale_key(float scale) { return saturate_u32(scale * 10.0f); }

// Points are 1/72 inch and the target is 96 pixels per inch at scale 1, with the fraction cut off:
// 612 points at scale 1.5 give 1224.
std::uint32_t target_width(float page_width, float scale) {
  return saturate_u32(((page_width * scale) * 96.0f) / 72.0f);
}

// Page 3 with key 15 gives "p3-s15.jpg". The letters keep the two numbers apart.
std::string cache_file_name(std::uint32_t page, std::uint32_t key) {
  return "p" + std::to_string(page) + "-s" + std::to_string(key) + ".jpg";
}

Result<std::uint32_t> count_pdf_pages(const fs::Path& pdf, const shell::AppHandle& app) {
  auto session = pdfium_init(app);
  if (!session) return fail(session.error());
  const PdfiumApi& api = (*session)->api;
  auto doc = load_document(api, pdf, "pdf load: ");
  if (!doc) return fail(doc.error());
  const int count = api.GetPageCount(doc->get());
  // A negative count would wrap to a huge page number, so it becomes 0.
  return static_cast<std::uint32_t>(count < 0 ? 0 : count);
}

Result<std::string> render_pdf_page(std::string pattern_id, std::uint32_t page, float scale,
                                    shell::AppHandle& app, SharedState& shared) {
  fs::Path root;
  {
    // Held only while the path is copied, so a slow render does not block other users of the
    // shared state.
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.state.workspace) return fail(PwkError::workspace_not_configured());
    root = *shared.state.workspace;
  }
  if (auto ok = ws::check_id(pattern_id); !ok) return fail(ok.error());

  // Pdfium and the encoder work on real paths: this command uses the local file system directly.
  const fs::NativeBackend local;
  auto meta = fs::read_record<PatternMeta>(local, ws::pattern_meta_json(root, pattern_id));
  if (!meta) return fail(meta.error());
  // The record's filename is joined to a path next, so it must be a single plain component.
  if (auto ok = check_file_name(meta->filename); !ok) return fail(ok.error());
  const fs::Path pdf = ws::pattern_dir(root, pattern_id) / meta->filename;

  const fs::Path cache_dir = ws::pattern_cache_dir(root, pattern_id);
  if (auto made = local.create_dir_all(cache_dir); !made) return fail(made.error());

  const fs::Path cache_file = cache_dir / cache_file_name(page, scale_key(scale));
  // A cached page is served without loading Pdfium or waiting for its lock. Two requests that both
  // miss may each render; each writes under its own temporary name, and the last rename wins.
  if (!local.exists(cache_file)) {
    if (auto rendered = render_into_cache(pdf, page, scale, cache_file, app); !rendered) {
      return fail(rendered.error());
    }
  }

  // Read back from disk on both routes, so a fresh render and a cache hit are answered the same
  // way.
  auto bytes = local.read_bytes(cache_file);
  if (!bytes) return fail(bytes.error());
  return "data:image/jpeg;base64," + util::base64_encode(fs::as_view(*bytes));
}

}  // namespace purlwick_lib::commands::patterns
