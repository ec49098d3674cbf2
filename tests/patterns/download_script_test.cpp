// scripts/download-pdfium.sh installs only an archive whose SHA-256 matches its pin. Offline, a
// local archive stands in for the download.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/harness.h"

namespace {

using namespace purlwick_test;

// Runs the download script as a child process and checks that a refused archive leaves nothing
// installed. The status is the one pclose returns, so 0 means success and an exit code of 1
// appears as 256; it is -1 if the command could not be started.
struct Outcome {
  int status;
  std::string output;
};

Outcome run(const std::string& cmd) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, "popen failed"};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  // The output has been read to its end by now, so the command cannot be stuck on a full pipe
  // while pclose waits for it.
  return {::pclose(p), out};
}

TEST(DownloadPdfiumScript, RefusesArchivesThatDoNotMatchThePin) {
  TempDir dir;
  // A well-formed archive holding lib/libpdfium.so, just not the pinned one.
  write_text(dir / "stage" / "lib" / "libpdfium.so", "impostor");
  // With -C the entries start at "lib/" and not at the temporary path.
  ASSERT_EQ(run("tar -czf '" + (dir / "fake.tgz").string() + "' -C '" + (dir / "stage").string() +
                "' lib").status, 0);
  const std::string script = PWK_TEST_SOURCE_DIR "/scripts/download-pdfium.sh";
  const std::string dest = (dir / "installed").string();

  const struct {
    std::string label;
    std::string cmd;
    std::string message;
  } cases[] = {
      {"argument", "'" + script + "' --archive '" + (dir / "fake.tgz").string() + "' --dest '" + dest + "'",
       "SHA-256 mismatch"},
      {"environment", "PDFIUM_ARCHIVE='" + (dir / "fake.tgz").string() + "' '" + script + "' --dest '" + dest + "'",
       "SHA-256 mismatch"},
      {"missing file", "'" + script + "' --archive '" + (dir / "nope.tgz").string() + "' --dest '" + dest + "'",
       "no such archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome r = run(c.cmd);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // All cases share one destination, so a file installed by any of them would be seen here.
    EXPECT_FALSE(stdfs::exists(dest + "/libpdfium.so"));
  }
}

}  // namespace
