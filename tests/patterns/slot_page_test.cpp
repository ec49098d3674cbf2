// Which page protection the dash redirect gives back after writing poppler-glib's import slot.

#include <gtest/gtest.h>

#include <cstdint>

#include "slot_page.h"

namespace {

TEST(ImportSlotPage, OnlyPagesTheLoaderProtectedAreReadOnlyAgain) {
  constexpr std::uintptr_t B = 0x7f1200000000;  // load base
  constexpr std::uintptr_t K4 = 0x1000, K16 = 0x4000, K64 = 0x10000;
  // The loader protects from the page holding the range's start to its end rounded down to a page.
  // Offsets from B. The first rows are libpoppler-glib.so.8 as linked for 4 KB pages: its range
  // is [0x67828, 0x6d000), the cairo_set_dash slot at 0x6cd58, and its writable data from 0x6d000.
  const struct {
    const char* label;
    std::uintptr_t page_size, relro_start, relro_end, slot;
    std::uintptr_t page;  // the page's first byte
    bool open_first, read_only_after;
  } cases[] = {
      {"4K: the slot's page lies wholly inside", K4, 0x67828, 0x6d000, 0x6cd58, 0x6c000, true, true},
      {"4K: the first slot, page begins before the range", K4, 0x67828, 0x6d000, 0x67828, 0x67000, true, true},
      {"16K: the slot's page also holds the data after it", K16, 0x67828, 0x6d000, 0x6cd58, 0x6c000, true, false},
      {"16K: a page wholly inside", K16, 0x67828, 0x6d000, 0x69000, 0x68000, true, true},
      {"64K: the range holds no whole page", K64, 0x67828, 0x6d000, 0x6cd58, 0x60000, true, false},
      {"64K: a page wholly inside a long range", K64, 0x10010, 0x50020, 0x30000, 0x30000, true, true},
      {"64K: the first slot of an unaligned range", K64, 0x10010, 0x50020, 0x10010, 0x10000, true, true},
      {"64K: the last slot of an unaligned range", K64, 0x10010, 0x50020, 0x50018, 0x50000, true, false},
      {"16K: the last whole page of an unaligned range", K16, 0x10010, 0x50020, 0x4fff8, 0x4c000, true, true},
      {"16K: the first, partial page of an unaligned range", K16, 0x10010, 0x50020, 0x13ff8, 0x10000, true, true},
      {"64K: the first slot of an aligned range", K64, 0x20000, 0x40000, 0x20000, 0x20000, true, true},
      {"64K: the last slot of an aligned range", K64, 0x20000, 0x40000, 0x3fff8, 0x30000, true, true},
      {"16K: the last slot of an aligned range", K16, 0x20000, 0x40000, 0x3fff8, 0x3c000, true, true},
      {"64K: just past the range", K64, 0x20000, 0x40000, 0x40000, 0x40000, false, false},
      {"4K: just before the range", K4, 0x20000, 0x40000, 0x1fff8, 0x1f000, false, false},
      {"16K: a range inside one page", K16, 0x8100, 0x8f00, 0x8200, 0x8000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto p = pdfium_poppler::slot_page(B + c.slot, c.page_size, B + c.relro_start, B + c.relro_end);
    EXPECT_EQ(p.start, B + c.page);
    EXPECT_EQ(p.open_first, c.open_first);
    EXPECT_EQ(p.read_only_after, c.read_only_after);
  }
  // An object without a read-only range: the page is left as it is.
  const auto none = pdfium_poppler::slot_page(B + 0x1ff8, K4, 0, 0);
  EXPECT_FALSE(none.open_first);
  EXPECT_FALSE(none.read_only_after);
}

}  // namespace
