#pragma once
// PDF pages through Pdfium, loaded at run time for each count or uncached render: the session
// (load, initialise, shut down, unload, under one process-wide lock), page counting, and
// render_pdf_page with its JPEG page cache.

#include <cstdint>
#include <memory>
#include <string>

#include "error/error.h"
#include "fs/backend.h"
#include "shell/services.h"
#include "state/state.h"

namespace purlwick_lib::commands::patterns {

inline constexpr std::string_view kPdfiumNotFound =
    "pdfium not found \u2014 run scripts/download-pdfium.sh and rebuild";

// Pdfium loaded, resolved and initialised; holds the process-wide Pdfium lock until destroyed.
class PdfiumSession;
struct PdfiumSessionDeleter {
  void operator()(PdfiumSession* s) const;
};
using PdfiumSessionPtr = std::unique_ptr<PdfiumSession, PdfiumSessionDeleter>;

// <resource dir>/libpdfium.so when something exists there and it loads, else "libpdfium.so"
// through the system loader, else NotFound(kPdfiumNotFound).
Result<PdfiumSessionPtr> pdfium_init(const shell::AppHandle& app);

Result<std::uint32_t> count_pdf_pages(const fs::Path& pdf, const shell::AppHandle& app);

Result<std::string> render_pdf_page(std::string pattern_id, std::uint32_t page, float scale,
                                    shell::AppHandle& app, SharedState& state);

// The sizing rules, in 32-bit floats with saturating conversion to u32.
std::uint32_t scale_key(float scale);
std::uint32_t target_width(float page_width, float scale);
std::string cache_file_name(std::uint32_t page, std::uint32_t key);

// Whether a machine with `memory` bytes can sensibly hold a width x height page bitmap (four
// bytes a pixel) beside its JPEG and the reply: at most a quarter of the memory.
bool bitmap_fits_memory(std::uint32_t width, std::uint32_t height, std::uint64_t memory);

}  // namespace purlwick_lib::commands::patterns
