// Bundle import from bytes into a workspace that already holds a project and a pattern. The
// first byte's low bit lets the import overwrite the existing project; its second bit reads the
// rest not as an archive but as entries (name NUL content NUL ...) packed into a well-formed
// archive, so that the import's handling of names and records is reached past the archive's
// checksums; its third bit deflates those entries. The import must answer (anything) and write
// nothing outside the workspace.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bundles/zip_fixture.h"
#include "commands/export.h"
#include "support/sandbox.h"

namespace {

purlwick_lib::fs::Bytes packed(std::string_view rest, bool deflate) {
  std::vector<bundle_fixture::RawEntry> entries;
  while (!rest.empty()) {
    const auto name_end = rest.find('\0');
    const std::string name(rest.substr(0, name_end));
    rest = name_end == std::string_view::npos ? std::string_view() : rest.substr(name_end + 1);
    const auto content_end = rest.find('\0');
    const std::string_view content = rest.substr(0, content_end);
    rest = content_end == std::string_view::npos ? std::string_view() : rest.substr(content_end + 1);
    entries.push_back(deflate ? bundle_fixture::entry(name, content, 8, bundle_fixture::raw_deflate(content))
                              : bundle_fixture::entry(name, content));
  }
  return bundle_fixture::build_zip(entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* box = new purlwick_fuzz::Sandbox();
  if (size == 0) return 0;
  namespace ex = purlwick_lib::commands::export_;
  std::vector<std::string> overwrite;
  if (data[0] & 1) overwrite.push_back(box->project_id());
  purlwick_lib::fs::Bytes bytes(data + 1, data + size);
  if (data[0] & 2) {
    bytes = packed(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), data[0] & 4);
  }
  box->reset();
  auto r = ex::import_project(std::nullopt, std::move(bytes), overwrite, box->app(), box->state());
  (void)r;
  box->check_contained();
  return 0;
}
