// A whole session through the headless runner, one command at a time, looking at the files on
// disk after each step.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace purlwick_test {
namespace {

// Starts the command runner as a child process and takes one workspace through choosing, settings,
// projects, a pattern position and deletion. Runner owns the process and its two pipes; Session
// numbers the requests, sends them through Runner and unwraps the answers. After most steps the
// test reads the JSON files on disk as well, so an answer and what was stored are checked
// separately. The steps build on each other: ids, timestamps and list order from one are used by
// the next, so they cannot be reordered freely.
stdfs::path runner_path() {
  if (const char* build = std::getenv("PURLWICK_BUILD_DIR")) return stdfs::path(build) / "purlwick-cmd";
  // build/tests/test_projects -> build/purlwick-cmd
  return stdfs::read_symlink("/proc/self/exe").parent_path().parent_path() / "purlwick-cmd";
}

// The runner as a child process: one request line in, one answer line out.
class Runner {
 public:
  // Two pipes are made before the fork so that both processes have them. The child puts its ends
  // on stdin and stdout and becomes the runner; if that fails it leaves with 127 and never returns
  // into the test code.
  explicit Runner(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
      // argv holds bare pointers into path and args, so both must stay alive and unchanged until
      // execv. The list has to end with a null pointer.
      const std::string path = runner_path().string();
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only its own ends. With its copy of out[1] closed, read reports end of file
    // once the child is gone instead of waiting forever.
    to_ = in[1];
    from_ = out[0];
  }
  // The input is closed first because that is the child's signal that no more requests will come;
  // waiting before it could leave both sides waiting for each other. The read end closes last, so
  // the child can still write while it finishes.
  ~Runner() {
    if (to_ >= 0) ::close(to_);
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0) ::kill(pid_, SIGKILL);
    ::close(from_);
  }
  // A copy would close the same descriptors and wait for the same process a second time.
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Sends one request and waits (at most 20 s) for its answer line.
  std::string send(const std::string& line) {
    const std::string l = line + "\n";
    // The failure texts returned here and below are not JSON, so Session::ok reports them as a bad
    // answer with the text included.
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "<write failed>";
    while (true) {
      // The buffer is searched before polling, since one read can bring more than a line. Whatever
      // follows the newline stays for the next call, and a partial line waits for the next chunk.
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string answer = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return answer;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return "<timeout>";
      char chunk[4096];
      ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return "<closed>";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

// Sends {"id":n,"cmd":cmd,"args":args} and returns the "ok" value (failing the test on "err").
struct Session {
  // Only a reference, so the Runner must outlive the Session.
  Runner& runner;
  int next_id = 1;

  json::Value ok(const std::string& cmd, const std::string& args = "{}") {
    const int id = next_id++;
    const std::string answer = runner.send(R"({"id":)" + std::to_string(id) + R"(,"cmd":")" +
                                           cmd + R"(","args":)" + args + "}");
    auto v = json::parse(answer);
    if (!v || !v->find("ok")) {
      // The default value returned next equals the null many commands are expected to answer, so
      // the caller's own comparison might pass. Recording the failure here is what makes the test
      // fail.
      ADD_FAILURE() << cmd << " " << args << " answered " << answer;
      return {};
    }
    // The id must come back unchanged, which shows an answer that belongs to another request.
    EXPECT_EQ(*v->find("id"), json::Value::integer(id));
    return *v->find("ok");
  }
};

json::Value file_json(const stdfs::path& path) {
  auto v = json::parse(read_text(path));
  if (!v) {
    ADD_FAILURE() << path << ": " << v.error();
    return {};
  }
  return *v;
}

std::string str(const json::Value* v) { return v && v->as_string() ? *v->as_string() : "<none>"; }

std::vector<std::string> ids_of(const json::Value& list) {
  std::vector<std::string> ids;
  if (const auto* a = list.as_array()) {
    for (const auto& e : *a) ids.push_back(str(e.find("id")));
  }
  return ids;
}

TEST(Journey, ThroughTheHeadlessRunner) {
  ASSERT_TRUE(stdfs::exists(runner_path())) << runner_path();
  TempDir dir;
  const stdfs::path root = dir / "knitting";
  // The path is quoted by the JSON writer so that special characters in it are escaped. The runner
  // takes its folder choice from this file in place of a dialog.
  std::string dialogs;
  json::append_quoted(dialogs, root.string());
  write_text(dir / "dialogs.json", "[" + dialogs + "]");
  Runner runner({"--dialogs", (dir / "dialogs.json").string()});
  Session s{runner};

  // Choose the folder: layout and the set-up workspace.json.
  EXPECT_EQ(s.ok("get_workspace_path"), json::Value());
  EXPECT_EQ(s.ok("choose_workspace"), json::Value(root.string()));
  EXPECT_EQ(s.ok("get_workspace_path"), json::Value(root.string()));
  EXPECT_EQ(list_names(root), (std::vector<std::string>{"patterns", "projects", "workspace.json"}));
  EXPECT_EQ(str(file_json(root / "workspace.json").find("theme")), "latte");

  // Settings.
  EXPECT_EQ(s.ok("update_workspace_settings",
                 R"({"settings":{"theme":"mocha","portrait_counters_bottom":true}})"),
            json::Value());
  const json::Value ws = file_json(root / "workspace.json");
  EXPECT_EQ(str(ws.find("theme")), "mocha");
  EXPECT_EQ(*ws.find("portrait_counters_bottom"), json::Value(true));
  EXPECT_EQ(str(s.ok("get_workspace_settings").find("theme")), "mocha");

  // Two projects.
  const std::string socks = str(s.ok("create_project", R"({"title":"Socks"})").find("id"));
  // Keeps the two projects' timestamps apart; with equal stamps the newest-first order below would
  // not be determined.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string hat = str(s.ok("create_project", R"({"title":"Hat"})").find("id"));
  // The id is eight characters followed by a hyphen and the lower-case title, so position 8 is the
  // hyphen.
  EXPECT_EQ(socks.substr(8), "-socks");
  EXPECT_EQ(hat.substr(8), "-hat");
  for (const auto& id : {socks, hat}) {
    EXPECT_EQ(list_names(root / "projects" / id),
              (std::vector<std::string>{"annotations", "counters.json", "notes", "project.json"}));
    EXPECT_EQ(str(file_json(root / "projects" / id / "project.json").find("id")), id);
  }

  // Newest first.
  EXPECT_EQ(ids_of(s.ok("list_projects")), (std::vector<std::string>{hat, socks}));

  // Update: details change, the stored view state stays.
  json::Value stored = file_json(root / "projects" / socks / "project.json");
  const std::string created_stamp = str(stored.find("updated_at"));
  auto& fields = std::get<json::Object>(stored.storage());
  fields["status"] = json::Value("hibernating");
  fields["tags"] = json::Value(json::Array{json::Value("wool"), json::Value("Lace")});
  fields["yarn"] = json::Value("Merino");
  fields["last_open_page"] = json::Value::integer(9);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(s.ok("update_project", R"({"project":)" + json::to_compact(stored) + "}"),
            json::Value());
  json::Value updated = file_json(root / "projects" / socks / "project.json");
  EXPECT_EQ(str(updated.find("status")), "hibernating");
  EXPECT_EQ(*updated.find("yarn"), json::Value(json::Array{json::Value("Merino")}));
  EXPECT_EQ(*updated.find("last_open_page"), json::Value());
  // Compared as text, which works only while the stamp's text order is also its time order.
  EXPECT_GT(str(updated.find("updated_at")), created_stamp);
  EXPECT_EQ(ids_of(s.ok("list_projects")), (std::vector<std::string>{socks, hat}));

  // Touch brings the hat back to the top.
  const std::string before_touch =
      str(file_json(root / "projects" / hat / "project.json").find("updated_at"));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(s.ok("touch_project", R"({"projectId":")" + hat + "\"}"), json::Value());
  EXPECT_GT(str(file_json(root / "projects" / hat / "project.json").find("updated_at")),
            before_touch);
  EXPECT_EQ(ids_of(s.ok("list_projects")), (std::vector<std::string>{hat, socks}));

  // Tags in byte order.
  EXPECT_EQ(s.ok("list_all_tags"),
            json::Value(json::Array{json::Value("Lace"), json::Value("wool")}));

  // Pattern position.
  EXPECT_EQ(s.ok("save_pattern_position",
                 R"({"projectId":")" + socks +
                     R"(","patternId":"pat-1","page":2,"zoom":1.5,"scrollX":2,"scrollY":null})"),
            json::Value());
  const json::Value viewed = file_json(root / "projects" / socks / "project.json");
  EXPECT_EQ(str(viewed.find("last_open_pattern_id")), "pat-1");
  EXPECT_EQ(*viewed.find("last_open_page"), json::Value::integer(2));
  EXPECT_EQ(*viewed.find("last_open_zoom"), json::Value(1.5));
  // The scroll value 2 was sent and 1.0 is stored, so it is cut to an upper limit of 1. A null
  // scroll stays null.
  EXPECT_EQ(*viewed.find("last_open_scroll_x"), json::Value(1.0));
  EXPECT_EQ(*viewed.find("last_open_scroll_y"), json::Value());

  // Delete.
  EXPECT_EQ(s.ok("delete_project", R"({"projectId":")" + hat + "\"}"), json::Value());
  EXPECT_FALSE(stdfs::exists(root / "projects" / hat));
  EXPECT_TRUE(stdfs::exists(root / "projects" / socks / "project.json"));
  EXPECT_EQ(ids_of(s.ok("list_projects")), std::vector<std::string>{socks});
  // Sent through the runner directly because Session::ok would count an "err" answer as a failure.
  // The whole line is compared, including the echoed id 99.
  EXPECT_EQ(runner.send(R"({"id":99,"cmd":"delete_project","args":{"projectId":")" + hat + "\"}}"),
            R"({"id":99,"err":"Not found: )" + hat + "\"}");
}

}  // namespace
}  // namespace purlwick_test
