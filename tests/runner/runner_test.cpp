// The headless runner end to end: a script on standard input, answers on standard output.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json/value.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;

// Each test writes a script of request lines, has run_runner feed it to a real runner process
// through the shell, and compares the Run that comes back. It holds the exit code and standard
// output cut into lines. status stays at -1 when no normal exit was seen, so that case never
// passes for the 0 or 2 the tests expect.
struct Run {
  int status = -1;
  std::vector<std::string> lines;
};

// The runner sits at the top of the build tree; this test in its tests/ folder.
std::string runner_path() {
  // The environment variable wins, for a build tree laid out elsewhere.
  if (const char* build = std::getenv("PURLWICK_BUILD_DIR")) {
    return (stdfs::path(build) / "purlwick-cmd").string();
  }
  // The first parent_path() drops the test's file name, the second its folder: /b/tests/t gives
  // /b/purlwick-cmd.
  return (stdfs::read_symlink("/proc/self/exe").parent_path().parent_path() / "purlwick-cmd")
      .string();
}

// Input and output go through files, so the runner meets end of file after the last script line
// and its whole output is on disk once std::system returns. The flags are pasted in unquoted for
// the shell to split: they may carry a redirection, and a path among them needs its own quotes.
Run run_runner(const std::string& flags, const std::vector<std::string>& script) {
  TempDir io;
  std::string input;
  for (const auto& l : script) input += l + "\n";
  write_text(io / "in", input);
  std::string cmd = "'" + runner_path() + "' " + flags + " < '" + (io / "in").string() + "' > '" +
                    (io / "out").string() + "'";
  Run run;
  int rc = std::system(cmd.c_str());
  // WEXITSTATUS means something only after a normal exit; a failed std::system (-1) also ends up
  // as -1 here.
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::istringstream out(read_text(io / "out"));
  for (std::string line; std::getline(out, line);) run.lines.push_back(line);
  return run;
}

TEST(Runner, AnswersEachLineInOrder) {
  ASSERT_TRUE(stdfs::exists(runner_path())) << runner_path();
  struct Case {
    const char* line;
    const char* answer;
  };
  // No workspace is ever chosen here, so commands that need one answer with an error. The id comes
  // back as the JSON it was sent as, even an array, and as null when missing; missing args count
  // as {}.
  const std::vector<Case> cases = {
      {R"({"id":1,"cmd":"get_workspace_path","args":{}})", R"({"id":1,"ok":null})"},
      {R"({"id":2,"cmd":"no_such"})", R"({"id":2,"err":"Command no_such not found"})"},
      {R"({"id":"s-3","cmd":"get_workspace_settings"})",
       R"({"id":"s-3","err":"Workspace not configured"})"},
      {R"({"cmd":"get_workspace_path"})", R"({"id":null,"ok":null})"},
      {R"({"id":[1,{"k":true}],"cmd":"list_projects","args":{"x":1}})",
       R"({"id":[1,{"k":true}],"err":"Workspace not configured"})"},
      {R"({"id":6,"cmd":"update_workspace_settings"})",
       R"({"id":6,"err":"invalid args `settings` for command `update_workspace_settings`: command update_workspace_settings missing required key settings"})"},
      {R"({"id":7,"cmd":"get_counters","args":{"projectId":7}})",
       R"({"id":7,"err":"invalid args `projectId` for command `get_counters`: invalid type: integer `7`, expected a string"})"},
      {R"({"id":8,"cmd":"choose_workspace"})",
       R"({"id":8,"err":"Not found: No folder selected"})"},
      {R"({"id":9,"cmd":"Get_workspace_path"})",
       R"({"id":9,"err":"Command Get_workspace_path not found"})"},
  };
  std::vector<std::string> script;
  for (const auto& c : cases) {
    script.push_back(c.line);
    script.push_back("");  // blank lines are skipped
  }
  auto run = run_runner("", script);
  EXPECT_EQ(run.status, 0);
  // With 18 script lines and 9 answers, this also shows that blank lines get none. It must stop
  // the test on a mismatch, as the loop below indexes run.lines by case.
  ASSERT_EQ(run.lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.lines[i], cases[i].answer);
}

TEST(Runner, MalformedLinesAreAnsweredAndSkipped) {
  auto run = run_runner("", {"not json", R"({"id":3,"cmd":4})", R"({"id":4,"cmd":"get_workspace_path"})"});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 3u);
  // rfind with position 0 tests for a prefix, which leaves the parser's own wording after it free.
  // The id is null because nothing could be parsed; the next line is valid JSON, so its id 3 is
  // kept.
  EXPECT_EQ(run.lines[0].rfind(R"({"id":null,"err":"invalid request line: )", 0), 0u) << run.lines[0];
  EXPECT_EQ(run.lines[1].rfind(R"({"id":3,"err":"invalid request line: )", 0), 0u) << run.lines[1];
  EXPECT_EQ(run.lines[2], R"({"id":4,"ok":null})");
}

TEST(Runner, DialogScriptDrivesTheWorkspaceChoice) {
  TempDir ws;
  TempDir files;
  std::string root;
  // Quoted once as JSON, root serves both as the dialog answer and as the expected result.
  json::append_quoted(root, ws.path().string());
  write_text(files / "dialogs.json", "[" + root + ", null]");
  auto run = run_runner("--dialogs '" + (files / "dialogs.json").string() + "'",
                        {
                            R"({"id":1,"cmd":"choose_workspace"})",
                            R"({"id":2,"cmd":"get_workspace_path"})",
                            R"({"id":3,"cmd":"choose_workspace"})",  // answered null: dismissed
                            R"({"id":4,"cmd":"choose_workspace"})",  // none left: dismissed
                            R"({"id":5,"cmd":"get_workspace_path"})",
                        });
  EXPECT_EQ(run.status, 0);
  // Calls 3 and 4 fail, yet call 5 still gives the first folder: a dismissed dialog leaves the
  // chosen workspace in place.
  const std::vector<std::string> expected = {
      R"({"id":1,"ok":)" + root + "}",
      R"({"id":2,"ok":)" + root + "}",
      R"({"id":3,"err":"Not found: No folder selected"})",
      R"({"id":4,"err":"Not found: No folder selected"})",
      R"({"id":5,"ok":)" + root + "}",
  };
  EXPECT_EQ(run.lines, expected);
  EXPECT_TRUE(stdfs::exists(ws / "workspace.json"));
}

TEST(Runner, ConcurrentModeAnswersEveryCallOnce) {
  TempDir ws;
  TempDir files;
  std::string root;
  json::append_quoted(root, ws.path().string());
  write_text(files / "dialogs.json", "[" + root + "]");
  std::vector<std::string> script;
  for (int i = 0; i < 40; ++i) {
    // This makes 10 folder choices, 10 unknown commands and 20 path reads.
    const char* cmd = i % 4 == 0 ? "choose_workspace" : (i % 4 == 1 ? "no_such" : "get_workspace_path");
    script.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":")" + cmd + R"("})");
  }
  auto run = run_runner("--concurrent --dialogs '" + (files / "dialogs.json").string() + "'", script);
  EXPECT_EQ(run.status, 0);
  // Answers arrive in completion order, so they are counted by id, not by position.
  std::map<std::int64_t, int> seen;
  int chosen = 0;  // choose_workspace calls that got the one scripted folder
  for (const auto& line : run.lines) {
    auto v = json::parse(line);
    ASSERT_TRUE(v.has_value()) << line;
    const auto* id = v->find("id");
    ASSERT_NE(id, nullptr);
    const auto* n = std::get_if<json::PosInt>(&id->storage());
    ASSERT_NE(n, nullptr) << line;
    ++seen[static_cast<std::int64_t>(n->value)];
    // The remainder test must match the one that built the script, where ids divisible by 4 are
    // the folder choices.
    if (n->value % 4 == 0 && v->find("ok") != nullptr) ++chosen;
    EXPECT_TRUE((v->find("ok") != nullptr) != (v->find("err") != nullptr)) << line;
  }
  // 40 different ids, each counted once below, rule out both lost and doubled answers.
  EXPECT_EQ(seen.size(), script.size());
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
  // The one dialog answer was used by exactly one of the folder choices.
  EXPECT_EQ(chosen, 1);
}

TEST(Runner, RefusesUnknownOptionsAndBadDialogFiles) {
  TempDir files;
  write_text(files / "bad.json", R"({"not":"an array"})");
  // In turn: an unknown option, --dialogs without its file, a file that holds no array, and a file
  // that does not exist.
  const std::vector<std::string> flag_sets = {
      "--bogus", "--dialogs", "--dialogs '" + (files / "bad.json").string() + "'",
      "--dialogs '" + (files / "missing.json").string() + "'"};
  for (const auto& flags : flag_sets) {
    SCOPED_TRACE(flags);
    auto run = run_runner(flags + " 2>/dev/null", {R"({"id":1,"cmd":"get_workspace_path"})"});
    EXPECT_EQ(run.status, 2);
    // Options are handled before standard input is read, so even the valid request gets no answer.
    EXPECT_TRUE(run.lines.empty());
  }
}

// A folder the user may not write must answer "Permission denied", not another cause. Mode bits
// do not bind root, which the tests run as in CI, so there the runner is started as `nobody`
// from a copy that user may execute.
TEST(Runner, ReadOnlyFoldersAnswerPermissionDenied) {
  using stdfs::perms;
  TempDir base;
  const perms open_dir = perms::owner_all | perms::group_read | perms::group_exec |
                         perms::others_read | perms::others_exec;
  // The owner loses write permission too, because without root the test's own user owns these
  // folders.
  const perms read_only = perms::owner_read | perms::owner_exec | perms::group_read |
                          perms::group_exec | perms::others_read | perms::others_exec;
  stdfs::permissions(base.path(), open_dir);
  const stdfs::path runner = base / "purlwick-cmd";
  ASSERT_TRUE(stdfs::copy_file(runner_path(), runner));
  stdfs::permissions(runner, open_dir);

  const stdfs::path locked = base / "locked";  // a read-only folder chosen as the workspace
  const stdfs::path ws = base / "ws";          // a workspace whose projects/ is read-only
  stdfs::create_directories(locked);
  stdfs::create_directories(ws / "projects");
  stdfs::permissions(locked, read_only);
  stdfs::permissions(ws / "projects", read_only);
  std::string drop;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Only ws itself changes hands, so the runner can set up a workspace there while projects/
    // inside stays closed to it.
    ASSERT_EQ(::chown(ws.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // drop stays empty when the test is not root. Clearing the groups keeps root's supplementary
    // groups from granting access.
    drop = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" +
           std::to_string(nobody->pw_gid) + " --clear-groups ";
  }
  std::string locked_json, ws_json;
  json::append_quoted(locked_json, locked.string());
  json::append_quoted(ws_json, ws.string());
  write_text(base / "dialogs.json", "[" + locked_json + ", " + ws_json + "]");
  // The runner opens this file itself as the lesser user, whereas the shell opens in and out
  // before setpriv runs.
  stdfs::permissions(base / "dialogs.json", perms::owner_read | perms::group_read | perms::others_read);

  std::string input;
  for (const char* line : {R"({"id":1,"cmd":"choose_workspace"})", R"({"id":2,"cmd":"choose_workspace"})",
                           R"({"id":3,"cmd":"create_project","args":{"title":"Socks"}})"}) {
    input += std::string(line) + "\n";
  }
  write_text(base / "in", input);
  const std::string cmd = drop + "'" + runner.string() + "' --dialogs '" + (base / "dialogs.json").string() +
                          "' < '" + (base / "in").string() + "' > '" + (base / "out").string() + "'";
  const int rc = std::system(cmd.c_str());
  // A failed command is an answer, not a failed run, so the exit code is still 0.
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
  // The j delimiter is needed because the text contains )" after 13, which would end a plain raw
  // string.
  const std::vector<std::string> expected = {
      R"j({"id":1,"err":"IO error: Permission denied (os error 13)"})j",
      R"({"id":2,"ok":)" + ws_json + "}",
      R"j({"id":3,"err":"IO error: Permission denied (os error 13)"})j",
  };
  std::istringstream out(read_text(base / "out"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
  // The refused create_project must leave nothing behind, not even a temporary.
  EXPECT_EQ(list_names(ws / "projects"), std::vector<std::string>{});
}

}  // namespace
