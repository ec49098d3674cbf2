#pragma once
// How the memory page holding an import slot is opened for one write and closed after it.

#include <cstdint>

namespace pdfium_poppler {

struct SlotPage {
  std::uintptr_t start = 0;      // the page's first byte
  bool open_first = false;       // make it writable before the write
  bool read_only_after = false;  // make it read-only again after the write
};

// `relro_start` to `relro_end` is the object's PT_GNU_RELRO byte range (both 0 without one),
// `page_size` a power of two. The loader makes read-only the pages from the one holding the range's
// start up to the range's end rounded down to a page, so a last page it shares with the object's
// writable data stays writable: the page is opened whenever the slot lies in the range, and made
// read-only afterwards only when the loader had done so.
constexpr SlotPage slot_page(std::uintptr_t slot, std::uintptr_t page_size,
                             std::uintptr_t relro_start, std::uintptr_t relro_end) {
  const std::uintptr_t mask = page_size - 1;
  SlotPage p;
  p.start = slot & ~mask;
  p.open_first = slot >= relro_start && slot < relro_end;
  const std::uintptr_t protected_end = relro_end & ~mask;  // rounded down
  p.read_only_after = p.open_first && p.start + page_size <= protected_end;
  return p;
}

}  // namespace pdfium_poppler
