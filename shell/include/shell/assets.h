#pragma once
// The page's built files, compiled into the executable brotli-compressed, looked up through a
// perfect hash built at build time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-XXXX.js", ...
  const unsigned char* data;  // brotli-compressed bytes
  std::size_t size;
};

struct AssetsRecord {
  const EmbeddedAsset* entries;
  std::size_t count;
  std::uint64_t hash_key;  // seed of the perfect hash
  const std::uint32_t* displacements;
  std::size_t displacement_count;
  const std::string_view* script_hashes;  // "'sha256-...'" in the fixed script order
  std::size_t script_hash_count;

  // Decompressed bytes, or nothing for an unknown path or bytes that do not decompress.
  std::optional<std::string> lookup(std::string_view path) const;
};

// Defined by the generated asset source (target purlwick_assets).
const AssetsRecord& embedded_assets();

// "text/html", "text/javascript", "text/css", ... from the file extension.
std::string_view content_type_for(std::string_view path);

}  // namespace shell
