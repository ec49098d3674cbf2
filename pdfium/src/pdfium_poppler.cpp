// libpdfium.so on Poppler: the Pdfium entry points Purlwick uses, with Pdfium's signatures and
// behaviour, drawn by poppler-glib through cairo.

#include <PDFDoc.h>
#include <Stream.h>
#include <cairo.h>
#include <elf.h>
#include <glib.h>
#include <link.h>
#include <poppler.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#define PURLWICK_PDFIUM_BUILD 1
#include "pdfium_api.h"
#include "slot_page.h"

namespace {

struct Document {
  PopplerDocument* doc = nullptr;
  GBytes* bytes = nullptr;  // the file as read, also held by Poppler
  std::optional<std::string> password;
  int form_type = -1;  // computed on first request
};

struct PageHandle {
  PopplerPage* page = nullptr;
  Document* document = nullptr;
};

struct Mapping;  // below, with the buffers of a render

struct Bitmap {
  int width = 0;
  int height = 0;
  int format = FPDFBitmap_Unknown;
  int stride = 0;
  unsigned char* buffer = nullptr;
  Mapping* owned = nullptr;  // our own buffer; nullptr: the caller's
  // Every pixel has alpha 255 (after an opaque fill of the whole bitmap, until the caller may
  // have written to the buffer); lets drawing skip the alpha passes.
  bool known_opaque = false;
  // Our buffer came back from an earlier render and still needs clearing to zero; that waits
  // until something may see the old pixels, since a render first fills the whole bitmap anyway.
  bool pending_zero = false;
};

struct FormHandle {
  Document* document = nullptr;
};

// The largest width or height of a cairo image surface.
constexpr int kMaxCairoSide = 32767;

// Pdfium keeps one last-error value per thread of the caller.
thread_local unsigned long g_last_error = FPDF_ERR_SUCCESS;

// The large buffers of a render (the document's bytes, the bitmap) are mapped from the system
// rather than taken from malloc: from malloc they stayed in the heap of the thread that rendered,
// and with one such heap per worker thread of the caller its memory grew with every page drawn.
// The last two released are kept for the next render (paging through a pattern asks for the same
// sizes again), which spares the system clearing fresh pages each time.
struct Mapping {
  void* data = nullptr;
  std::size_t size = 0;
};

constexpr std::size_t kSpareMappings = 2;
constexpr std::size_t kLargestSpare = std::size_t{64} << 20;

std::mutex g_spare_mutex;  // guards g_spare
Mapping g_spare[kSpareMappings];

// A mapping of exactly `size` bytes, nullptr when the system refuses. A fresh one is all zero; a
// kept one (`*reused` set) holds what was last written to it.
Mapping* take_mapping(std::size_t size, bool* reused) {
  auto* m = new (std::nothrow) Mapping;
  if (m == nullptr) return nullptr;
  {
    std::lock_guard lock(g_spare_mutex);
    for (Mapping& spare : g_spare) {
      if (spare.data != nullptr && spare.size == size) {
        *m = std::exchange(spare, Mapping{});
        break;
      }
    }
  }
  if (reused != nullptr) *reused = m->data != nullptr;
  if (m->data != nullptr) return m;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    delete m;
    return nullptr;
  }
  *m = Mapping{p, size};
  return m;
}

// Keeps the mapping as a spare (the oldest spare goes back to the system) or unmaps it.
void release_mapping(gpointer mapping) {
  auto* m = static_cast<Mapping*>(mapping);
  Mapping out = *m;
  delete m;
  if (out.size <= kLargestSpare) {
    std::lock_guard lock(g_spare_mutex);
    std::swap(out, g_spare[0]);
    for (std::size_t i = 1; i < kSpareMappings && out.data != nullptr; ++i) std::swap(out, g_spare[i]);
  }
  if (out.data != nullptr) ::munmap(out.data, out.size);
}

Document* as_doc(FPDF_DOCUMENT d) { return reinterpret_cast<Document*>(d); }
PageHandle* as_page(FPDF_PAGE p) { return reinterpret_cast<PageHandle*>(p); }
Bitmap* as_bitmap(FPDF_BITMAP b) { return reinterpret_cast<Bitmap*>(b); }

// Clears a reused buffer before its pixels can be seen.
void settle(Bitmap& bm) {
  if (!bm.pending_zero) return;
  std::memset(bm.buffer, 0, static_cast<std::size_t>(bm.stride) * static_cast<std::size_t>(bm.height));
  bm.pending_zero = false;
}

int bytes_per_pixel(int format) {
  switch (format) {
    case FPDFBitmap_Gray: return 1;
    case FPDFBitmap_BGR: return 3;
    case FPDFBitmap_BGRx:
    case FPDFBitmap_BGRA: return 4;
    default: return 0;
  }
}

unsigned long error_from_poppler(const GError* err) {
  if (err == nullptr || err->domain != POPPLER_ERROR) return FPDF_ERR_FORMAT;
  switch (err->code) {
    case POPPLER_ERROR_ENCRYPTED: return FPDF_ERR_PASSWORD;
    case POPPLER_ERROR_OPEN_FILE: return FPDF_ERR_FILE;
    default: return FPDF_ERR_FORMAT;
  }
}

// Page space (points, origin top left, y down) to the device rectangle, turned by `rotate`
// quarter turns clockwise.
cairo_matrix_t page_to_device(double page_w, double page_h, int start_x, int start_y, int size_x,
                              int size_y, int rotate) {
  const double sx = size_x, sy = size_y;
  cairo_matrix_t m;
  switch (rotate & 3) {
    case 1:  // page top edge becomes the right edge
      cairo_matrix_init(&m, 0, sy / page_w, -sx / page_h, 0, start_x + sx, start_y);
      break;
    case 2:
      cairo_matrix_init(&m, -sx / page_w, 0, 0, -sy / page_h, start_x + sx, start_y + sy);
      break;
    case 3:
      cairo_matrix_init(&m, 0, -sy / page_w, sx / page_h, 0, start_x, start_y + sy);
      break;
    default:
      cairo_matrix_init(&m, sx / page_w, 0, 0, sy / page_h, start_x, start_y);
      break;
  }
  return m;
}

inline std::uint8_t premul(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}
inline std::uint8_t unpremul(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Cairo's ARGB32 on a little-endian machine is B, G, R, A in memory, premultiplied.
bool cairo_matches_bgra_layout() {
  const std::uint32_t probe = 0x01020304u;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 0x04;
}

// Copies the bitmap into a premultiplied cairo pixel row layout (4 bytes, B G R A).
void bitmap_to_cairo(const Bitmap& bm, unsigned char* dst, int dst_stride) {
  for (int y = 0; y < bm.height; ++y) {
    const unsigned char* s = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.stride;
    unsigned char* d = dst + static_cast<std::ptrdiff_t>(y) * dst_stride;
    for (int x = 0; x < bm.width; ++x, d += 4) {
      switch (bm.format) {
        case FPDFBitmap_Gray: d[0] = d[1] = d[2] = s[x]; d[3] = 255; break;
        case FPDFBitmap_BGR: d[0] = s[3 * x]; d[1] = s[3 * x + 1]; d[2] = s[3 * x + 2]; d[3] = 255; break;
        case FPDFBitmap_BGRx: std::memcpy(d, s + 4 * x, 3); d[3] = 255; break;
        default: {
          const unsigned char* p = s + 4 * x;
          d[0] = premul(p[0], p[3]); d[1] = premul(p[1], p[3]); d[2] = premul(p[2], p[3]);
          d[3] = p[3];
        }
      }
    }
  }
}

// Copies cairo pixels back into the bitmap's own format, in R G B order when `reverse`.
void cairo_to_bitmap(const unsigned char* src, int src_stride, Bitmap& bm, bool reverse) {
  for (int y = 0; y < bm.height; ++y) {
    const unsigned char* s = src + static_cast<std::ptrdiff_t>(y) * src_stride;
    unsigned char* d = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.stride;
    for (int x = 0; x < bm.width; ++x, s += 4) {
      const std::uint8_t a = s[3];
      std::uint8_t b = s[0], g = s[1], r = s[2];
      if (a != 255) { b = unpremul(b, a); g = unpremul(g, a); r = unpremul(r, a); }
      if (reverse) std::swap(b, r);
      switch (bm.format) {
        case FPDFBitmap_Gray:
          d[x] = static_cast<std::uint8_t>((s[2] * 299 + s[1] * 587 + s[0] * 114 + 500) / 1000);
          break;
        case FPDFBitmap_BGR: d[3 * x] = b; d[3 * x + 1] = g; d[3 * x + 2] = r; break;
        case FPDFBitmap_BGRx: d[4 * x] = b; d[4 * x + 1] = g; d[4 * x + 2] = r; d[4 * x + 3] = 255; break;
        default: d[4 * x] = b; d[4 * x + 1] = g; d[4 * x + 2] = r; d[4 * x + 3] = a; break;
      }
    }
  }
}

// Cairo refuses a dash with a negative length or with no length above zero, and a refused dash
// stops all drawing on the context for the rest of the page. Poppler hands a page's dash to cairo
// as it is, so its calls to cairo_set_dash come here first and such a dash becomes a solid line.
void set_dash_or_solid(cairo_t* cr, const double* dashes, int num_dashes, double offset) {
  double total = 0;
  for (int i = 0; i < num_dashes; ++i) {
    if (!(dashes[i] >= 0)) {
      total = 0;
      break;
    }
    total += dashes[i];
  }
  if (num_dashes > 0 && !(total > 0)) {
    cairo_set_dash(cr, nullptr, 0, 0);
  } else {
    cairo_set_dash(cr, dashes, num_dashes, offset);
  }
}

// Whether one of the object's loaded segments holds `address`.
bool object_holds(const dl_phdr_info& info, ElfW(Addr) address) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    const ElfW(Addr) start = info.dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) return true;
  }
  return false;
}

// Points poppler-glib's import of cairo_set_dash at set_dash_or_solid. The object patched is the
// one holding `serving`, the poppler-glib our calls reach: another object of the same file name
// may be loaded too. Where it is not found or does not import cairo_set_dash, dashes reach cairo
// unchanged and such a page stops at its dash.
int redirect_dash_in(dl_phdr_info* info, std::size_t, void* serving) {
  if (!object_holds(*info, reinterpret_cast<ElfW(Addr)>(serving))) return 0;
  const ElfW(Addr) base = info->dlpi_addr;
  const ElfW(Dyn)* dynamic = nullptr;
  ElfW(Addr) relro_start = 0, relro_end = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + ph.p_vaddr);
    if (ph.p_type == PT_GNU_RELRO) {
      relro_start = base + ph.p_vaddr;
      relro_end = relro_start + ph.p_memsz;
    }
  }
  if (dynamic == nullptr) return 1;
  // The loader has usually made these addresses absolute already.
  auto address = [base](ElfW(Addr) a) { return a < base ? a + base : a; };
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  const ElfW(Rela)* tables[2] = {nullptr, nullptr};
  std::size_t sizes[2] = {0, 0};
  bool rela = true;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(address(d->d_un.d_ptr)); break;
      case DT_STRTAB: names = reinterpret_cast<const char*>(address(d->d_un.d_ptr)); break;
      case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(address(d->d_un.d_ptr)); break;
      case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
      case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(address(d->d_un.d_ptr)); break;
      case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
      case DT_PLTREL: rela = d->d_un.d_val == DT_RELA; break;
      default: break;
    }
  }
  if (symbols == nullptr || names == nullptr || !rela) return 1;
  const long page = ::sysconf(_SC_PAGESIZE);
  for (int t = 0; t < 2; ++t) {
    if (tables[t] == nullptr) continue;
    for (std::size_t i = 0; i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
      const ElfW(Rela)& r = tables[t][i];
#if UINTPTR_MAX > 0xFFFFFFFFu
      const std::size_t sym = ELF64_R_SYM(r.r_info);
#else
      const std::size_t sym = ELF32_R_SYM(r.r_info);
#endif
      if (sym == 0 || std::strcmp(names + symbols[sym].st_name, "cairo_set_dash") != 0) continue;
      auto* slot = reinterpret_cast<void**>(base + r.r_offset);
      const pdfium_poppler::SlotPage p = pdfium_poppler::slot_page(
          reinterpret_cast<std::uintptr_t>(slot), static_cast<std::uintptr_t>(page), relro_start, relro_end);
      void* first = reinterpret_cast<void*>(p.start);
      if (p.open_first && ::mprotect(first, page, PROT_READ | PROT_WRITE) != 0) continue;
      *slot = reinterpret_cast<void*>(&set_dash_or_solid);
      if (p.read_only_after) ::mprotect(first, page, PROT_READ);
    }
  }
  return 1;
}

std::once_flag g_dash_redirected;

bool row_is_opaque(const std::uint32_t* row, int width) {
  std::uint32_t all = 0xFFFFFFFFu;
  for (int x = 0; x < width; ++x) all &= row[x];
  return (all >> 24) == 0xFFu;
}

// The in-place fast path: the bitmap's own memory is a valid cairo ARGB32 surface.
bool can_draw_in_place(const Bitmap& bm) {
  if (!cairo_matches_bgra_layout()) return false;
  if (bm.format != FPDFBitmap_BGRA && bm.format != FPDFBitmap_BGRx) return false;
  return reinterpret_cast<std::uintptr_t>(bm.buffer) % 4 == 0 && bm.stride % 4 == 0 &&
         bm.stride >= cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, bm.width);
}

// Draws the page; false when cairo or Poppler could not, in which case the bitmap may hold
// anything and must not be used as the page's picture.
bool draw_page(Bitmap& bm, PageHandle& page, int start_x, int start_y, int size_x, int size_y,
               int rotate, int flags) {
  settle(bm);
  if (size_x <= 0 || size_y <= 0) return true;  // an empty area: nothing to draw
  double pw = 0, ph = 0;
  poppler_page_get_size(page.page, &pw, &ph);
  if (!(pw > 0) || !(ph > 0)) return false;

  const bool in_place = can_draw_in_place(bm);
  const bool reverse = (flags & FPDF_REVERSE_BYTE_ORDER) != 0;
  unsigned char* pixels = bm.buffer;
  int stride = bm.stride;
  unsigned char* scratch = nullptr;
  if (!in_place) {
    stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, bm.width);
    if (stride <= 0) return false;
    scratch = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(stride) * bm.height));
    if (scratch == nullptr) return false;
    pixels = scratch;
  }

  // Cairo refuses surfaces it cannot address (above 32767 pixels a side, for one): check before
  // touching the pixels, so a refused draw leaves the bitmap as it was.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32,
                                                                 bm.width, bm.height, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::free(scratch);
    return false;
  }

  if (in_place) {
    // Make what is already there premultiplied (opaque pixels need nothing).
    for (int y = 0; y < bm.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
      if (bm.format == FPDFBitmap_BGRx) {
        for (int x = 0; x < bm.width; ++x) row[x] |= 0xFF000000u;
        continue;
      }
      if (bm.known_opaque || row_is_opaque(row, bm.width)) continue;
      for (int x = 0; x < bm.width; ++x) {
        auto* p = reinterpret_cast<unsigned char*>(row + x);
        if (p[3] != 255) { p[0] = premul(p[0], p[3]); p[1] = premul(p[1], p[3]); p[2] = premul(p[2], p[3]); }
      }
    }
  } else {
    bitmap_to_cairo(bm, scratch, stride);
  }

  cairo_t* cr = cairo_create(surface);
  bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  if (drawn) {
    cairo_rectangle(cr, start_x, start_y, size_x, size_y);
    cairo_clip(cr);
    cairo_matrix_t m = page_to_device(pw, ph, start_x, start_y, size_x, size_y, rotate);
    cairo_set_matrix(cr, &m);
    if (flags & FPDF_ANNOT) {
      poppler_page_render(page.page, cr);
    } else {
      // Poppler has no "content only" mode; printing without markup is the closest.
      poppler_page_render_for_printing_with_options(page.page, cr, static_cast<PopplerPrintFlags>(0));
    }
    // Poppler reports nothing itself; whatever went wrong while drawing sticks to the context.
    // Running out of memory fails the draw. Anything else there comes from the page's content
    // (a dash cairo refuses, where Poppler's calls could not be redirected): drawing stopped at
    // it, as in Poppler's own tools, and what was drawn is the page.
    const cairo_status_t status = cairo_status(cr);
    drawn = status != CAIRO_STATUS_NO_MEMORY;
    if (drawn && status != CAIRO_STATUS_SUCCESS) {
      g_printerr("pdfium: page drawn with a content error: %s\n", cairo_status_to_string(status));
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  drawn = drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);

  if (in_place) {
    // A local width: the pixel stores could otherwise alias the bitmap's int fields.
    const int width = bm.width;
    for (int y = 0; y < bm.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
      if (bm.format == FPDFBitmap_BGRx || bm.known_opaque || row_is_opaque(row, bm.width)) {
        if (reverse) {
          // B G R A in memory is 0xAARRGGBB; R G B A is 0xAABBGGRR.
          for (int x = 0; x < width; ++x) {
            const std::uint32_t v = row[x];
            row[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
          }
        }
        continue;
      }
      for (int x = 0; x < bm.width; ++x) {
        auto* p = reinterpret_cast<unsigned char*>(row + x);
        const std::uint8_t a = p[3];
        if (a != 255) { p[0] = unpremul(p[0], a); p[1] = unpremul(p[1], a); p[2] = unpremul(p[2], a); }
        if (reverse) std::swap(p[0], p[2]);
      }
    }
  } else {
    cairo_to_bitmap(scratch, stride, bm, reverse);
    std::free(scratch);
  }
  return drawn;
}

// The form type the document's catalog gives, as Pdfium reads it: none without an interactive
// form, XFA when the form carries one, an AcroForm otherwise. Poppler's document object does not
// show its catalog, so the catalog is read from the bytes once more, which touches no page.
int form_type_from_catalog(const Document& d) {
  gsize len = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(d.bytes, &len));
  std::optional<GooString> password;
  if (d.password) password.emplace(*d.password);
  // The document owns the stream; the stream reads the bytes in place.
  PDFDoc doc(new MemStream(data, 0, static_cast<Goffset>(len), Object(objNull)), password, password);
  if (!doc.isOk()) return FORMTYPE_NONE;
  Object catalog = doc.getXRef()->getCatalog();
  if (!catalog.isDict()) return FORMTYPE_NONE;
  Object form = catalog.dictLookup("AcroForm");
  if (!form.isDict()) return FORMTYPE_NONE;
  Object xfa = form.dictLookup("XFA");
  if (!xfa.isStream() && !xfa.isArray()) return FORMTYPE_ACRO_FORM;
  Object needs_rendering = catalog.dictLookup("NeedsRendering");
  return needs_rendering.isBool() && needs_rendering.getBool() ? FORMTYPE_XFA_FULL
                                                               : FORMTYPE_XFA_FOREGROUND;
}

}  // namespace

extern "C" {

void FPDF_InitLibrary(void) {
  std::call_once(g_dash_redirected, [] {
    dl_iterate_phdr(redirect_dash_in, reinterpret_cast<void*>(&poppler_document_new_from_bytes));
  });
}

void FPDF_DestroyLibrary(void) {}

FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* file_access, FPDF_BYTESTRING password) {
  g_last_error = FPDF_ERR_SUCCESS;
  if (file_access == nullptr || file_access->m_GetBlock == nullptr) {
    g_last_error = FPDF_ERR_FILE;
    return nullptr;
  }
  const unsigned long len = file_access->m_FileLen;
  if (len > static_cast<unsigned long>(std::numeric_limits<gsize>::max() / 2)) {
    g_last_error = FPDF_ERR_FILE;
    return nullptr;
  }
  Mapping* mapping = take_mapping(len == 0 ? 1 : len, nullptr);
  if (mapping == nullptr) {
    g_last_error = FPDF_ERR_UNKNOWN;
    return nullptr;
  }
  auto* data = static_cast<unsigned char*>(mapping->data);
  // Read in blocks, as Pdfium's own reader does.
  constexpr unsigned long kBlock = 1ul << 20;
  for (unsigned long pos = 0; pos < len;) {
    const unsigned long n = std::min(kBlock, len - pos);
    if (!file_access->m_GetBlock(file_access->m_Param, pos, data + pos, n)) {
      release_mapping(mapping);
      g_last_error = FPDF_ERR_FILE;
      return nullptr;
    }
    pos += n;
  }
  GBytes* bytes = g_bytes_new_with_free_func(data, len, release_mapping, mapping);
  GError* err = nullptr;
  PopplerDocument* doc = poppler_document_new_from_bytes(bytes, password, &err);
  if (doc == nullptr) {
    g_bytes_unref(bytes);
    g_last_error = error_from_poppler(err);
    g_clear_error(&err);
    return nullptr;
  }
  auto* d = new (std::nothrow) Document;
  if (d == nullptr) {
    g_object_unref(doc);
    g_bytes_unref(bytes);
    g_last_error = FPDF_ERR_UNKNOWN;
    return nullptr;
  }
  d->doc = doc;
  d->bytes = bytes;
  if (password != nullptr) d->password = password;
  return reinterpret_cast<FPDF_DOCUMENT>(d);
}

unsigned long FPDF_GetLastError(void) { return g_last_error; }

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  Document* d = as_doc(document);
  return d ? poppler_document_get_n_pages(d->doc) : 0;
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  Document* d = as_doc(document);
  if (d == nullptr) return;
  g_object_unref(d->doc);
  g_bytes_unref(d->bytes);
  delete d;
}

int FPDF_GetFormType(FPDF_DOCUMENT document) {
  Document* d = as_doc(document);
  if (d == nullptr) return FORMTYPE_NONE;
  if (d->form_type < 0) d->form_type = form_type_from_catalog(*d);
  return d->form_type;
}

FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document,
                                                FPDF_FORMFILLINFO* form_info) {
  if (document == nullptr || form_info == nullptr || form_info->version < 1 ||
      form_info->version > 2) {
    return nullptr;
  }
  auto* h = new (std::nothrow) FormHandle;
  if (h == nullptr) return nullptr;
  h->document = as_doc(document);
  return reinterpret_cast<FPDF_FORMHANDLE>(h);
}

void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE form) {
  delete reinterpret_cast<FormHandle*>(form);
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  Document* d = as_doc(document);
  if (d == nullptr || page_index < 0 || page_index >= poppler_document_get_n_pages(d->doc)) {
    return nullptr;
  }
  PopplerPage* p = poppler_document_get_page(d->doc, page_index);
  if (p == nullptr) return nullptr;
  auto* page = new (std::nothrow) PageHandle;
  if (page == nullptr) {
    g_object_unref(p);
    return nullptr;
  }
  page->page = p;
  page->document = d;
  return reinterpret_cast<FPDF_PAGE>(page);
}

void FPDF_ClosePage(FPDF_PAGE page) {
  PageHandle* p = as_page(page);
  if (p == nullptr) return;
  g_object_unref(p->page);
  delete p;
}

float FPDF_GetPageWidthF(FPDF_PAGE page) {
  PageHandle* p = as_page(page);
  if (p == nullptr) return 0.0f;
  double w = 0, h = 0;
  poppler_page_get_size(p->page, &w, &h);
  return static_cast<float>(w);
}

float FPDF_GetPageHeightF(FPDF_PAGE page) {
  PageHandle* p = as_page(page);
  if (p == nullptr) return 0.0f;
  double w = 0, h = 0;
  poppler_page_get_size(p->page, &w, &h);
  return static_cast<float>(h);
}

FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride) {
  const int bpp = bytes_per_pixel(format);
  if (width <= 0 || height <= 0 || bpp == 0) return nullptr;
  const long long min_stride = static_cast<long long>(width) * bpp;
  if (first_scan != nullptr) {
    if (stride < min_stride) return nullptr;
  } else {
    const long long aligned = (min_stride + 3) / 4 * 4;
    if (aligned > std::numeric_limits<int>::max()) return nullptr;
    if (stride <= 0) stride = static_cast<int>(aligned);
    if (stride < min_stride) return nullptr;
  }
  const unsigned long long total = static_cast<unsigned long long>(stride) * static_cast<unsigned>(height);
  if (total > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
  // No memory is taken for a bitmap that cairo could never draw into.
  if (first_scan == nullptr && (width > kMaxCairoSide || height > kMaxCairoSide)) return nullptr;

  auto* bm = new (std::nothrow) Bitmap;
  if (bm == nullptr) return nullptr;
  bm->width = width;
  bm->height = height;
  bm->format = format;
  bm->stride = stride;
  if (first_scan != nullptr) {
    bm->buffer = static_cast<unsigned char*>(first_scan);
  } else {
    bm->owned = take_mapping(static_cast<std::size_t>(total), &bm->pending_zero);
    if (bm->owned == nullptr) {
      delete bm;
      return nullptr;
    }
    bm->buffer = static_cast<unsigned char*>(bm->owned->data);
  }
  return reinterpret_cast<FPDF_BITMAP>(bm);
}

FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                              FPDF_DWORD color) {
  Bitmap* bm = as_bitmap(bitmap);
  if (bm == nullptr) return 0;
  const long long x0 = std::max<long long>(0, left), y0 = std::max<long long>(0, top);
  const long long x1 = std::min<long long>(bm->width, static_cast<long long>(left) + width);
  const long long y1 = std::min<long long>(bm->height, static_cast<long long>(top) + height);
  const auto a = static_cast<std::uint8_t>(color >> 24), r = static_cast<std::uint8_t>(color >> 16),
             g = static_cast<std::uint8_t>(color >> 8), b = static_cast<std::uint8_t>(color);
  const bool whole = x0 == 0 && y0 == 0 && x1 == bm->width && y1 == bm->height;
  if (whole && bm->stride == bm->width * bytes_per_pixel(bm->format)) {
    bm->pending_zero = false;  // every byte is about to be written
  } else {
    settle(*bm);
  }
  if (bm->format == FPDFBitmap_BGRA && a != 255 && x0 < x1 && y0 < y1) {
    bm->known_opaque = false;
  } else if (whole) {
    bm->known_opaque = true;
  }
  if (bm->format == FPDFBitmap_BGRA || bm->format == FPDFBitmap_BGRx) {
    const std::uint8_t px[4] = {b, g, r, bm->format == FPDFBitmap_BGRx ? std::uint8_t{255} : a};
    std::uint32_t v;
    std::memcpy(&v, px, 4);
    for (long long y = y0; y < y1; ++y) {
      unsigned char* row = bm->buffer + y * bm->stride;
      for (long long x = x0; x < x1; ++x) std::memcpy(row + 4 * x, &v, 4);
    }
    return 1;
  }
  for (long long y = y0; y < y1; ++y) {
    unsigned char* row = bm->buffer + y * bm->stride;
    for (long long x = x0; x < x1; ++x) {
      if (bm->format == FPDFBitmap_Gray) {
        row[x] = static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
      } else {
        row[3 * x] = b; row[3 * x + 1] = g; row[3 * x + 2] = r;
      }
    }
  }
  return 1;
}

int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap) { return bitmap ? as_bitmap(bitmap)->width : 0; }
int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap) { return bitmap ? as_bitmap(bitmap)->height : 0; }
int FPDFBitmap_GetFormat(FPDF_BITMAP bitmap) {
  return bitmap ? as_bitmap(bitmap)->format : FPDFBitmap_Unknown;
}
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) { return bitmap ? as_bitmap(bitmap)->stride : 0; }
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) {
  if (bitmap == nullptr) return nullptr;
  settle(*as_bitmap(bitmap));
  as_bitmap(bitmap)->known_opaque = false;  // the caller may write anything now
  return as_bitmap(bitmap)->buffer;
}

void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
  Bitmap* bm = as_bitmap(bitmap);
  if (bm == nullptr) return;
  if (bm->owned != nullptr) release_mapping(bm->owned);
  delete bm;
}

// The entry point returns nothing, so a draw that failed is told through FPDF_GetLastError:
// FPDF_ERR_PAGE after a failed draw, FPDF_ERR_SUCCESS after a good one.
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                           int size_x, int size_y, int rotate, int flags) {
  const bool drawn = bitmap != nullptr && page != nullptr &&
                     draw_page(*as_bitmap(bitmap), *as_page(page), start_x, start_y, size_x,
                               size_y, rotate, flags);
  g_last_error = drawn ? FPDF_ERR_SUCCESS : FPDF_ERR_PAGE;
}

void FPDF_FFLDraw(FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int, int, int, int,
                  int, int) {
  // Poppler draws form widgets from their appearance streams as part of the page, so after
  // FPDF_RenderPageBitmap the fields are already on the bitmap and nothing is left to draw.
  (void)form;
  (void)bitmap;
  (void)page;
}

}  // extern "C"
