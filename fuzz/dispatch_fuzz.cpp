// Argument decoding through the dispatcher, against a real workspace. The first byte picks the
// command (its high bit sends the rest as a raw-bytes payload instead of JSON text). Every call
// must answer exactly once with valid JSON, and nothing may be written outside the workspace.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* box = new purlwick_fuzz::Sandbox();
  if (size == 0) return 0;
  const auto& entries = box->registry().entries();
  const auto& entry = entries[(data[0] & 0x7F) % entries.size()];
  box->reset();
  if (data[0] & 0x80) {
    box->call(entry.name, std::vector<std::uint8_t>(data + 1, data + size));
  } else {
    box->call(entry.name, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  box->check_contained();
  return 0;
}
