/*
 * Finds an asset by path in a prebuilt table and inflates its Brotli data into a new string on
 * each successful lookup. One hash of the path picks a displacement, and the two together pick the
 * single slot that could hold that path, so nothing is probed. An unknown path and data that fails
 * to decode both give an empty optional. Content types are worked out separately, from the path's
 * suffix alone.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace shell {
namespace {

// Same hash as scripts/gen-assets.mjs, which lays out the table.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;

constexpr std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr std::uint64_t hash_path(std::string_view path, std::uint64_t key) {
  std::uint64_t h = kFnvOffset ^ key;
  for (char c : path) {
    // Without the cast, bytes above 0x7f would sign-extend where char is signed and change the
    // hash.
    h ^= static_cast<unsigned char>(c);
    h *= kFnvPrime;
  }
  return mix(h);
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

std::optional<std::string> decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  std::string out;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  const std::uint8_t* next_in = data;
  std::size_t avail_in = size;
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Runs before the result is checked because the final, successful call can also produce bytes:
    // 100,000 bytes of output arrive as 65,536 and then 34,464.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the stream mean the data is not what was stored.
        if (avail_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input is supplied up front, so a request for more can't be met.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size check must come first, or the subtraction would wrap and substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> AssetsRecord::lookup(std::string_view path) const {
  // Both counts are used as divisors below.
  if (count == 0 || displacement_count == 0) return std::nullopt;
  const std::uint64_t h = hash_path(path, hash_key);
  const std::uint64_t d = displacements[h % displacement_count];
  const std::size_t slot = mix(h + d * kGolden) % count;
  const EmbeddedAsset& entry = entries[slot];
  // Unknown paths also land on some slot, so only this comparison rejects them.
  if (entry.path != path) return std::nullopt;
  return decompress(entry.data, entry.size);
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view suffix;
    std::string_view type;
  };
  // Order doesn't matter: "app.mjs" fails ".js" because its last three characters are "mjs".
  // Matching is case-sensitive.
  static constexpr Type kTypes[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
  };
  for (const Type& t : kTypes) {
    if (ends_with(path, t.suffix)) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace shell
