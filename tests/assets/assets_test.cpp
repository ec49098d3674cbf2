// The embedded page files: the generator's table read back through the shell's lookup.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/assets.h"

namespace shell {
// Proves that what the table returns through lookup equals, byte for byte, the built files on
// disk, and that the script hashes come in a fixed order. One comparison routine serves both the
// fixture build and, when PURLWICK_PAGE_DIST is defined, the real page build. It walks the dist
// directory, reads each file and recomputes the hashes with GLib, so the expected values don't
// come from the table itself. The other tests cover misses, damaged data, an empty table and
// content types. The fixture record is shared by reference, so a test that needs altered entries
// works on copies.
const AssetsRecord& fixture_assets();
}

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string instead of an error, so the mismatch shows up in the caller's comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// "'sha256-" + base64(SHA-256) + "'", the form the table carries.
std::string script_hash(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  guint8 digest[32];
  // In and out: the call needs the buffer's capacity beforehand and leaves the digest's length,
  // which the base64 step then uses.
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

// Every file of a page build, keyed as the table keys it ("/index.html", "/assets/...").
std::vector<std::pair<std::string, fs::path>> page_files(const fs::path& dist) {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    // generic_string gives forward slashes on any platform, and the relative path has no leading
    // one, so dist/assets/a.js becomes "/assets/a.js". The iterator's order is unspecified, so
    // callers must search by key, not by position.
    if (e.is_regular_file()) files.emplace_back("/" + fs::relative(e.path(), dist).generic_string(), e.path());
  }
  return files;
}

// The file of `dist` whose name matches, for the script-hash order.
fs::path file_matching(const fs::path& dist, const std::string& pattern) {
  // regex_match has to cover the whole key, so a pattern ending in \.js does not accept a name
  // ending in .js.map.
  const std::regex re(pattern);
  for (const auto& [key, path] : page_files(dist)) {
    if (std::regex_match(key, re)) return path;
  }
  ADD_FAILURE() << "no file matches " << pattern;
  return {};
}

// Position i here must describe the file behind script_hashes[i]. The names are patterns because
// the part after the last fixed word differs from build to build.
const std::vector<std::string> kScriptOrder = {
    R"(/assets/index-[\w-]+\.js)",       R"(/assets/vendor-pdf-[\w-]+\.js)",
    R"(/assets/vendor-react-[\w-]+\.js)", R"(/assets/vendor-canvas-[\w-]+\.js)",
    R"(/assets/PdfJsViewer-[\w-]+\.js)",  R"(/assets/pdf\.worker\.min-[\w-]+\.mjs)",
    R"(/assets/ProjectViews-[\w-]+\.js)",
};

void expect_table_matches(const shell::AssetsRecord& record, const fs::path& dist) {
  const auto files = page_files(dist);
  // The equal counts work together with the loop: if every file on disk is found under its own key
  // and both sides hold nine, the table has no room for an entry without a file.
  ASSERT_EQ(files.size(), 9u);
  EXPECT_EQ(record.count, 9u);
  for (const auto& [key, path] : files) {
    const auto served = record.lookup(key);
    ASSERT_TRUE(served.has_value()) << key;
    // Comparing inside EXPECT_TRUE keeps a failure to the key and this text instead of printing
    // two whole files.
    EXPECT_TRUE(*served == read_file(path)) << key << " does not decompress to the built file";
  }
  // Has to be fatal, since the loop indexes script_hashes up to the size of kScriptOrder.
  ASSERT_EQ(record.script_hash_count, kScriptOrder.size());
  for (std::size_t i = 0; i < kScriptOrder.size(); ++i) {
    EXPECT_EQ(record.script_hashes[i], script_hash(read_file(file_matching(dist, kScriptOrder[i]))))
        << "script hash " << i;
  }
}

TEST(EmbeddedAssets, FixtureBuildRoundTripsWithScriptHashesInOrder) {
  expect_table_matches(shell::fixture_assets(), ASSET_FIXTURE_DIST);
}

TEST(EmbeddedAssets, UnknownPathsGiveNothing) {
  const auto& record = shell::fixture_assets();
  // Lookup is by exact key: no case folding, no default page for "/", no stripping of a query and
  // no resolving of ".." or doubled slashes.
  for (const char* path : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/",
                           "//index.html", "/assets/index-Ab1_x-9Z.js?v=1", "/assets/missing.js",
                           "/../index.html"}) {
    EXPECT_FALSE(record.lookup(path).has_value()) << path;
  }
}

TEST(EmbeddedAssets, BytesThatDoNotDecompressGiveNothing) {
  const auto& fixture = shell::fixture_assets();
  // A copy of the entries, so the damage below never reaches the shared fixture.
  std::vector<shell::EmbeddedAsset> entries(fixture.entries, fixture.entries + fixture.count);
  std::size_t doc = 0;
  while (entries[doc].path != "/index.html") ++doc;
  const std::string garbage = "definitely not brotli data";
  const std::string original(reinterpret_cast<const char*>(entries[doc].data), entries[doc].size);
  std::string with_tail = original + "x";

  struct Case {
    const char* name;
    const unsigned char* data;
    std::size_t size;
  };
  // The pointers are taken before the loop overwrites entries[doc], so the truncated and empty
  // cases still start from the real data. garbage and with_tail must stay alive and unchanged
  // while the loop runs.
  const Case cases[] = {
      {"truncated", entries[doc].data, entries[doc].size / 2},
      {"empty", entries[doc].data, 0},
      {"garbage", reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()},
      {"trailing bytes", reinterpret_cast<const unsigned char*>(with_tail.data()), with_tail.size()},
  };
  for (const Case& c : cases) {
    entries[doc].data = c.data;
    entries[doc].size = c.size;
    shell::AssetsRecord broken = fixture;
    broken.entries = entries.data();
    EXPECT_FALSE(broken.lookup("/index.html").has_value()) << c.name;
    // The modulo wraps to the first entry when the page is the last one: with nine entries, doc 8
    // gives 0.
    EXPECT_TRUE(broken.lookup(std::string(entries[(doc + 1) % entries.size()].path)).has_value())
        << "other entries still serve (" << c.name << ")";
  }
}

TEST(EmbeddedAssets, EmptyTableGivesNothing) {
  const shell::AssetsRecord empty{nullptr, 0, 0, nullptr, 0, nullptr, 0};
  EXPECT_FALSE(empty.lookup("/index.html").has_value());
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  // Only the last extension counts, so index.js.map is not treated as a script. Unknown or absent
  // extensions fall back to application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-D9J7xfi2.js", "text/javascript"},
      {"/assets/pdf.worker.min-yatZIOMy.mjs", "text/javascript"},
      {"/assets/index-BCp0i5Ku.css", "text/css"},
      {"/assets/font.woff2", "application/octet-stream"},
      {"/assets/noextension", "application/octet-stream"},
      {"/assets/index.js.map", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(shell::content_type_for(path), type) << path;
}

#ifdef PURLWICK_PAGE_DIST
TEST(EmbeddedAssets, PageBuildIsEmbeddedWhole) {
  expect_table_matches(shell::embedded_assets(), PURLWICK_PAGE_DIST);
  const auto doc = shell::embedded_assets().lookup("/index.html");
  ASSERT_TRUE(doc.has_value());
  EXPECT_NE(doc->find("<div id=\"root\"></div>"), std::string::npos);
}
#endif

}  // namespace
