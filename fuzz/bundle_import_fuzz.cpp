// Bundle import from bytes into a workspace that already holds a project and a pattern. The
// first byte chooses what the import may overwrite (nothing, or the existing project). The import
// must answer (anything) and write nothing outside the workspace.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/export.h"
#include "support/sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* box = new purlwick_fuzz::Sandbox();
  if (size == 0) return 0;
  namespace ex = purlwick_lib::commands::export_;
  std::vector<std::string> overwrite;
  if (data[0] & 1) overwrite.push_back(box->project_id());
  box->reset();
  auto r = ex::import_project(std::nullopt, purlwick_lib::fs::Bytes(data + 1, data + size),
                              overwrite, box->app(), box->state());
  (void)r;
  box->check_contained();
  return 0;
}
