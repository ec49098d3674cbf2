// Stand-in page used only when the page build is not part of the tree: one small document that
// asks the native side for the workspace path and shows the answer.

#include <string_view>

#include "shell/assets.h"

namespace shell {

namespace {
constexpr std::string_view kIndex = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Purlwick</title></head>
<body style="margin:0;font-family:sans-serif;background:#eff1f5;color:#4c4f69">
<div id="root"><p style="padding:16px">Purlwick</p><p id="ws" style="padding:0 16px"></p></div>
<script>
window.__PURLWICK_IPC__.invoke("get_workspace_path", {})
  .then((p) => { document.getElementById("ws").textContent = "Workspace: " + String(p); })
  .catch((e) => { document.getElementById("ws").textContent = "Error: " + String(e); });
</script></body></html>
)HTML";
const EmbeddedAsset kEntries[] = {{"/index.html", nullptr, 0}};
const AssetsRecord kRecord{kEntries, 1, 0, nullptr, 0, nullptr, 0};
}  // namespace

std::optional<std::string> AssetsRecord::lookup(std::string_view path) const {
  if (path == "/index.html") return std::string(kIndex);
  return std::nullopt;
}

const AssetsRecord& embedded_assets() { return kRecord; }

std::string_view content_type_for(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js") || path.ends_with(".mjs")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

}  // namespace shell
