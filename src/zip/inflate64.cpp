/*
 * Decodes a Deflate64 stream held in memory and passes the output to a sink piece by piece. run()
 * reads each block's header and picks stored(), fixed() or dynamic(); the last two prepare Huffman
 * tables and share codes(). All output goes through put() into out_, which serves both as the
 * sink's buffer and as the history that matches copy from. Bad input unwinds as a Corrupt
 * exception, while a sink failure is kept in sink_error_ and checked between steps. Chunks
 * delivered before an error are not taken back.
 */
#include "zip/inflate64.h"

#include <array>
#include <cstdint>
#include <vector>

namespace purlwick_lib::zip {

namespace {

constexpr std::size_t kWindow = 65536;
// Waiting for 1 MiB beyond the window hands the sink 1 MiB at a time, and moves the kept 64 KiB
// once per chunk instead of on every byte.
constexpr std::size_t kFlushAt = (1u << 20) + kWindow;
constexpr int kMaxBits = 15;

// Length codes 257..285; code 285 carries 16 extra bits in Deflate64.
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11, 13,
                                                    15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 3};
// Extra bits are added to the base: code 265 is 11 plus one bit, so 11 or 12, and code 285 spans 3
// to 65538.
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0..31; codes 30 and 31 reach into the 64 KiB window.
constexpr std::array<std::uint32_t, 32> kDistBase{
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                  7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Thrown at any depth of decoding; run() catches it and returns an error Result.
struct Corrupt {};

// count[n] is the number of codes n bits long; symbol lists the symbols by code length, then by
// value.
struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::vector<std::uint16_t> symbol;
};

// Canonical code from code lengths; refuses over-subscribed sets (incomplete ones decode until
// an unused code is met).
bool build(Huffman& h, const std::uint8_t* lengths, int n) {
  h.count.fill(0);
  h.symbol.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
  // left is the number of unused codes at the current length. It doubles with each extra bit, and
  // below zero there are more codes than the bits can tell apart.
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = (left << 1) - h.count[len];
    if (left < 0) return false;
  }
  std::array<std::uint16_t, kMaxBits + 2> offs{};
  // offs[n] is where the symbols of length n begin. Lengths {2, 1, 2} give symbol = {1, 0, 2}.
  for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = static_cast<std::uint16_t>(offs[len] + h.count[len]);
  for (int i = 0; i < n; ++i)
    if (lengths[i] != 0) h.symbol[offs[lengths[i]]++] = static_cast<std::uint16_t>(i);
  return true;
}

class Inflater {
 public:
  Inflater(std::string_view in, const Sink& sink) : in_(in), sink_(sink) {}

  Result<void> run() {
    try {
      bool last = false;
      while (!last) {
        last = bits(1) != 0;
        switch (bits(2)) {
          case 0: stored(); break;
          case 1: fixed(); break;
          case 2: dynamic(); break;
          default: throw Corrupt{};
        }
        if (!sink_error_.has_value()) return sink_error_;
      }
    } catch (const Corrupt&) {
      return fail(PwkError::io(error::IoError::custom("Compressed data invalid")));
    }
    // The window held back so far goes out only here, after the last block.
    return flush(true);
  }

 private:
  std::uint32_t bits(int need) {
    std::uint32_t val = bitbuf_;
    // Reads a byte only when bits are missing, lowest bit first, so fewer than 8 bits remain
    // afterwards. stored() relies on this to find the byte boundary.
    while (bitcnt_ < need) {
      if (pos_ >= in_.size()) throw Corrupt{};
      val |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in_[pos_++])) << bitcnt_;
      bitcnt_ += 8;
    }
    bitbuf_ = need >= 32 ? 0 : val >> need;
    bitcnt_ -= need;
    return need >= 32 ? val : val & ((1u << need) - 1u);
  }

  int decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(bits(1));
      const int count = h.count[len];
      // first is the lowest code of this length and index its place in symbol. With lengths {2, 1,
      // 2}, the bits 1,1 miss at length 1; at length 2 code is 3, first is 2 and index is 1, so
      // symbol[2] is returned.
      if (code - count < first) return h.symbol[static_cast<std::size_t>(index + (code - first))];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw Corrupt{};
  }

  void put(std::uint8_t b) {
    out_.push_back(b);
    ++total_;
    // The result can be dropped because flush() stores a failure in sink_error_, which the
    // decoding loops test.
    if (out_.size() >= kFlushAt) (void)flush(false);
  }

  // Hands all but the last window of output to the sink.
  Result<void> flush(bool all) {
    if (!sink_error_.has_value()) return sink_error_;
    // Matches may still reach back 64 KiB, so that much stays until the final flush.
    const std::size_t keep = all ? 0 : std::min(out_.size(), kWindow);
    const std::size_t give = out_.size() - keep;
    if (give == 0) return {};
    auto r = sink_(std::string_view(reinterpret_cast<const char*>(out_.data()), give));
    if (!r) {
      sink_error_ = r;
      return r;
    }
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(give));
    return {};
  }

  void stored() {
    // A stored block starts at a byte boundary; what is left in bitbuf_ is only padding from the
    // current byte.
    bitbuf_ = 0;
    bitcnt_ = 0;
    if (pos_ + 4 > in_.size()) throw Corrupt{};
    const auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<std::uint8_t>(in_[pos_ + i])); };
    const unsigned len = b(0) | (b(1) << 8);
    const unsigned nlen = b(2) | (b(3) << 8);
    pos_ += 4;
    // The second number must be the bitwise complement of the length, and the whole block must be
    // present before it is copied.
    if (len != (~nlen & 0xFFFFu) || pos_ + len > in_.size()) throw Corrupt{};
    for (unsigned i = 0; i < len && sink_error_.has_value(); ++i) put(static_cast<std::uint8_t>(in_[pos_ + i]));
    pos_ += len;
  }

  void codes(const Huffman& lencode, const Huffman& distcode) {
    for (;;) {
      if (!sink_error_.has_value()) return;
      int sym = decode(lencode);
      if (sym < 256) {
        put(static_cast<std::uint8_t>(sym));
      } else if (sym == 256) {
        return;
      } else {
        sym -= 257;
        // The fixed table also has codes for symbols 286 and 287, which have no entry in the
        // length tables.
        if (sym >= 29) throw Corrupt{};
        const std::uint32_t len = kLengthBase[sym] + bits(kLengthExtra[sym]);
        const int dsym = decode(distcode);
        if (dsym >= 32) throw Corrupt{};
        const std::uint32_t dist = kDistBase[dsym] + bits(kDistExtra[dsym]);
        // total_ counts all output, including flushed bytes. Together the two tests ensure that
        // the source byte is still in out_.
        if (dist > total_ || dist > kWindow) throw Corrupt{};
        // Copying bytewise lets a match overlap its own output: distance 1 and length 5 repeat the
        // last byte five times. Measuring from the current end also stays right when put() flushes
        // midway.
        for (std::uint32_t i = 0; i < len; ++i) put(out_[out_.size() - dist]);
      }
    }
  }

  void fixed() {
    if (!fixed_built_) {
      std::array<std::uint8_t, 288> l{};
      for (int i = 0; i < 144; ++i) l[i] = 8;
      for (int i = 144; i < 256; ++i) l[i] = 9;
      for (int i = 256; i < 280; ++i) l[i] = 7;
      for (int i = 280; i < 288; ++i) l[i] = 8;
      build(fixed_len_, l.data(), 288);
      std::array<std::uint8_t, 32> d{};
      d.fill(5);
      build(fixed_dist_, d.data(), 32);
      fixed_built_ = true;
    }
    codes(fixed_len_, fixed_dist_);
  }

  void dynamic() {
    static constexpr std::array<int, 19> order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = static_cast<int>(bits(5)) + 257;
    const int ndist = static_cast<int>(bits(5)) + 1;
    const int ncode = static_cast<int>(bits(4)) + 4;
    if (nlen > 286) throw Corrupt{};
    // At most 286 + 32 = 318 lengths are written here.
    std::array<std::uint8_t, 320> lengths{};
    for (int i = 0; i < ncode; ++i) lengths[order[i]] = static_cast<std::uint8_t>(bits(3));
    Huffman lencode, distcode;
    if (!build(lencode, lengths.data(), 19)) throw Corrupt{};
    int index = 0;
    // Literal and distance lengths form one sequence, so a repeat may run from one into the other.
    // The sequence overwrites the 19 code lengths used to build the first table.
    while (index < nlen + ndist) {
      int sym = decode(lencode);
      if (sym < 16) {
        lengths[index++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t len = 0;
      int repeat;
      if (sym == 16) {
        if (index == 0) throw Corrupt{};
        len = lengths[index - 1];
        repeat = 3 + static_cast<int>(bits(2));
      } else if (sym == 17) {
        repeat = 3 + static_cast<int>(bits(3));
      } else {
        repeat = 11 + static_cast<int>(bits(7));
      }
      if (index + repeat > nlen + ndist) throw Corrupt{};
      while (repeat--) lengths[index++] = len;
    }
    // Symbol 256 ends a block, so it must have a code.
    if (lengths[256] == 0) throw Corrupt{};
    if (!build(lencode, lengths.data(), nlen)) throw Corrupt{};
    if (!build(distcode, lengths.data() + nlen, ndist)) throw Corrupt{};
    codes(lencode, distcode);
  }

  std::string_view in_;
  // Held by reference, so the sink must outlive the Inflater.
  const Sink& sink_;
  std::size_t pos_ = 0;
  std::uint32_t bitbuf_ = 0;
  int bitcnt_ = 0;
  std::vector<std::uint8_t> out_;
  std::uint64_t total_ = 0;
  Result<void> sink_error_{};  // holds the sink's first failure; decoding stops there
  Huffman fixed_len_, fixed_dist_;
  bool fixed_built_ = false;
};

}  // namespace

Result<void> inflate64(std::string_view input, const Sink& sink) { return Inflater(input, sink).run(); }

}  // namespace purlwick_lib::zip
