// The parallel folder listing on its own: entry rules, order, and what happens when threads are
// refused or a reader fails.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "fs/listing.h"
#include "json/record.h"
#include "json/value.h"
#include "support/harness.h"

namespace purlwick_test {
namespace {

namespace pfs = purlwick_lib::fs;

// A listing's answer is encoded from this type and list_items decodes it back into the same type,
// both through fields, so the names given there are the JSON keys on either side.
struct Item {
  std::string key;
  std::string name;

  static constexpr std::string_view kRecordName = "Item";
  template <class V>
  void fields(V& v) {
    v.required("key", key);
    v.required("name", name);
  }
};

// Record files hold "<key>|<name>"; "bad" cannot be parsed and "throw" makes the reader throw.
std::optional<Item> parse_item(std::string_view text) {
  if (text == "bad") return std::nullopt;
  if (text == "throw") throw std::runtime_error("reader failed");
  const auto bar = text.find('|');
  // Without a bar, find gives npos: substr(0, npos) is the whole text and npos + 1 wraps to 0, so
  // key and name both become the whole text. A text such as "|g" is a valid record with an empty
  // key and the name "g".
  return Item{std::string(text.substr(0, bar)), std::string(text.substr(bar + 1))};
}

// The folder's own name is stored as the record's name, so an expected element can be written as
// "key|folder". "bad" and "throw" are written bare because parse_item compares the whole text with
// them.
void put(const stdfs::path& folder, const std::string& name, const std::string& key) {
  write_text(folder / name / "rec", key == "bad" || key == "throw" ? key : key + "|" + name);
}

// "key|name" per element, in list order.
std::vector<std::string> list_items(const stdfs::path& folder) {
  pfs::NativeBackend backend;
  std::vector<std::string> out;
  // The listing hands back JSON text, so it is parsed and decoded again below. The dereferences
  // there need a valid list of Items, which an empty list also is.
  const auto list = pfs::parallel_list<Item>(
      backend, folder, pfs::folders_with_file("rec"), parse_item,
      [](const Item& i) -> std::string_view { return i.key; });
  const auto items = json::read_value<std::vector<Item>>(*json::parse(list.text));
  for (const auto& i : *items) {
    out.push_back(i.key + "|" + i.name);
  }
  return out;
}

// Folder names as the system lists them.
std::vector<std::string> listing_order(const stdfs::path& folder) {
  pfs::NativeBackend backend;
  std::vector<std::string> names;
  // Read through the same kind of backend as list_items uses and left unsorted, so tied elements
  // can be expected in this order while the folder stays unchanged. The folder must exist and be
  // readable.
  const auto entries = backend.read_dir(folder);
  for (const auto& e : *entries) names.push_back(e.name);
  return names;
}

// Holds a thread refusal rule for one scope. The destructor puts an empty function back even when
// an ASSERT leaves the test early, so the rule cannot reach later tests. Locals that the rule
// captures by reference must be declared before the guard, so that they outlive it.
struct RefusalGuard {
  explicit RefusalGuard(std::function<bool(std::size_t)> f) {
    pfs::listing_testing::set_thread_refusal(std::move(f));
  }
  ~RefusalGuard() { pfs::listing_testing::set_thread_refusal({}); }
};

TEST(ParallelListing, ExtensionRule) {
  struct Case {
    std::string name;
    bool kept;
  };
  // The name must end in exactly ".json", in lower case, with at least one character before it:
  // ".json" alone is refused, while ".a.json" has the stem ".a" and "a..json" the stem "a.".
  const std::vector<Case> cases = {
      {"a.json", true},   {"a.b.json", true},  {".a.json", true},  {"x.meta.json", true},
      {".json", false},   {"json", false},     {"a.JSON", false},  {"a.json.md", false},
      {"a.json.", false}, {"a.jsonx", false},  {"a..json", true},
  };
  const auto rule = pfs::entries_with_extension("json");
  for (const auto& c : cases) {
    // The path is made up, so the rule has to decide from the entry alone.
    pfs::FsEntry e{stdfs::path("/f") / c.name, c.name, false};
    auto p = rule(e);
    EXPECT_EQ(p.has_value(), c.kept) << c.name;
    if (p) {
      EXPECT_EQ(*p, e.path);
    }
    e.is_dir = true;  // kept whatever the entry's kind
    EXPECT_EQ(rule(e).has_value(), c.kept) << c.name;
  }
}

// Of the four entries only "a" may show. If the link were followed, "1|a" would appear twice;
// "rec" is a file where a folder is needed, and "nofile" is a folder that lacks the wanted file.
TEST(ParallelListing, FolderRuleSkipsFilesAndLinks) {
  TempDir dir;
  put(dir.path(), "a", "1");
  write_text(dir / "rec", "2|file");  // a file directly in the folder
  stdfs::create_directory_symlink(dir / "a", dir / "link");
  write_text(dir / "nofile" / "other", "3|nofile");
  EXPECT_EQ(list_items(dir.path()), std::vector<std::string>{"1|a"});
}

// Keys are compared as bytes, not as times: "a" and "b" name the same instant, yet 'Z' (0x5A) is
// above '+' (0x2B), so "b" comes first. "c" extends the key of "b" by one byte and so precedes it.
// "e" and "f" give no element, and the empty key of "g" sorts last.
TEST(ParallelListing, NewestFirstByBytesStableOnTies) {
  TempDir dir;
  put(dir.path(), "a", "2024-01-01T00:00:00+00:00");
  put(dir.path(), "b", "2024-01-01T00:00:00Z");
  put(dir.path(), "c", "2024-01-01T00:00:00Z0");
  put(dir.path(), "d", "\xC3\xA9");  // non-ASCII sorts above ASCII
  put(dir.path(), "e", "bad");
  put(dir.path(), "f", "throw");
  put(dir.path(), "g", "");
  for (int i = 0; i < 6; ++i) put(dir.path(), "tie" + std::to_string(i), "tie");

  std::vector<std::string> expected = {"\xC3\xA9|d"};
  // 't' is below 0xC3 and above '2', so the tied block belongs right after "d". Its inner order is
  // whatever the system lists.
  for (const auto& name : listing_order(dir.path())) {
    if (name.rfind("tie", 0) == 0) expected.push_back("tie|" + name);
  }
  for (const char* rest : {"2024-01-01T00:00:00Z0|c", "2024-01-01T00:00:00Z|b",
                           "2024-01-01T00:00:00+00:00|a", "|g"}) {
    expected.push_back(rest);
  }
  EXPECT_EQ(list_items(dir.path()), expected);
}

// The sort compares the first 32 bytes as numbers, and their lengths, before the texts: every pair
// must still order as the byte-wise comparison does, around the word edges, zero bytes and ends
// of text.
TEST(ParallelListing, SortEntriesOrderAsTheKeyBytes) {
  using namespace std::string_literals;
  // The lengths sit on both sides of the edges: the "0123..." keys have 15 to 18 bytes, and the
  // time ending in "123456+00:00" has exactly 32, or 33 with its zero byte. "...123456789" has 29
  // bytes, so three, four and five zero bytes make 32, 33 and 34. The two keys ending in "+00:00"
  // and "+00:01" after nine decimals differ only in byte 35, past the numeric part. The s suffix
  // keeps zero bytes that a plain literal would end at.
  const std::vector<std::string> keys = {
      "", "a", "a\0"s, "a\0b"s, "a\0\0"s, "ab", "\x80", "\xff", "\xff\xff",
      "0123456789abcde", "0123456789abcdef", "0123456789abcde\0"s, "0123456789abcdef\0"s,
      "0123456789abcdefg", "0123456789abcdefh", "0123456789abcdeg", "0123456789abcdefg0",
      "2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00Z", "2024-01-01T00:00:01Z",
      "2024-01-01T00:00:00.123456+00:00", "2024-01-01T00:00:00.123456+00:00\0"s,
      "2024-01-01T00:00:00.123456+00:0", "2024-01-01T00:00:00.123456789+00:00",
      "2024-01-01T00:00:00.123456789+00:01", "2024-01-01T00:00:00.123456789+00",
      "2024-01-01T00:00:00.123456789\0\0\0\0"s, "2024-01-01T00:00:00.123456789\0\0\0\0\0"s,
      "2024-01-01T00:00:00.123456789\0\0\0"s, "2024-01-01T00:00:00.123456789",
  };
  for (const auto& a : keys) {
    for (const auto& b : keys) {
      // Both directions of a pair are checked, and each key against itself, where neither entry
      // may come first although their second arguments differ.
      EXPECT_EQ(pfs::SortEntry::newer_first(pfs::SortEntry::of(a, 0), pfs::SortEntry::of(b, 1)),
                pfs::newer_key_first(a, b))
          << testing::PrintToString(a) << " " << testing::PrintToString(b);
    }
  }
}

// Every kind of field the lists carry, to hold the listing's joined answer against the encoder.
struct Tricky {
  std::string key;
  std::string title;
  std::optional<std::string> note;
  std::optional<double> size;
  std::vector<std::string> tags;

  static constexpr std::string_view kRecordName = "Tricky";
  template <class V>
  void fields(V& v) {
    v.required("key", key);
    v.required("title", title);
    // The k1 record below leaves note and size out and the first k3 record has them null; both
    // still count as readable.
    v.optional("note", note);
    v.optional("size", size);
    v.required("tags", tags);
  }
};

TEST(ParallelListing, AnswerIsTheEncodedSortedList) {
  const std::string big(100000, 'x');
  // Record file texts, each in a folder of its own.
  const std::vector<std::string> files = {
      R"({"key":"k1","title":"Sjal \u00e9 \ud83d\ude00 raw é ☃ 😀","tags":["", "a b"]})",
      R"({"key":"k2","title":"q\" b\\ / \n\t\r\b\f \u0001 \u001f \u007f </script> \u2028","tags":[]})",
      R"({"key":"k3","title":"","note":null,"size":null,"tags":["x"]})",
      R"({"key":"k3","title":"tie","note":"n","size":2.50,"tags":[]})",
      R"({"key":"k4","title":"num","size":1e300,"tags":[],"extra":{"ignored":[1,2]}})",
      R"({"key":"k5","title":"neg","size":-0.0,"tags":[]})",
      // A raw newline orders below a space; written escaped it would order above.
      R"({"key":"a\n","title":"newline","tags":[]})",
      R"({"key":"a ","title":"space","tags":[]})",
      R"({"key":"k6","title":")" + big + R"(","tags":[]})",
      R"({"key":"k7","tags":[]})",                        // no title: left out
      R"({"key":"k8","title":"t","tags":"not a list"})",  // left out
      "not json",
  };
  TempDir dir;
  for (std::size_t i = 0; i < files.size(); ++i) {
    write_text(dir / ("r" + std::to_string(i)) / "rec", files[i]);
  }

  std::vector<Tricky> expected;
  // The expected list is built one file at a time in listing order and then sorted stably, so the
  // two k3 records keep the order in which the system lists them.
  for (const auto& name : listing_order(dir.path())) {
    if (auto t = json::read_file<Tricky>(read_text(dir / name / "rec"))) expected.push_back(*t);
  }
  // Twelve files less k7, k8 and the one that is not JSON. Without this check, two lists that are
  // short in the same way would still compare equal.
  ASSERT_EQ(expected.size(), 9u);
  std::stable_sort(expected.begin(), expected.end(), [](const Tricky& a, const Tricky& b) {
    return pfs::newer_key_first(a.key, b.key);
  });

  pfs::NativeBackend backend;
  auto list = [&](const stdfs::path& folder) {
    return pfs::parallel_list<Tricky>(
               backend, folder, pfs::folders_with_file("rec"),
               [](std::string_view text) { return pfs::parse_record<Tricky>(text); },
               [](const Tricky& t) -> std::string_view { return t.key; })
        .text;
  };
  EXPECT_EQ(list(dir.path()), json::write_compact(expected));
  EXPECT_EQ(list(dir / "missing"), json::write_compact(std::vector<Tricky>{}));
}

TEST(ParallelListing, MissingOrEmptyFolderGivesEmptyListWithoutThreads) {
  TempDir dir;
  stdfs::create_directories(dir / "empty");
  std::atomic<int> starts{0};
  // The rule refuses nothing and only counts how often it is asked, so a count of zero at the end
  // shows that no thread start got that far.
  RefusalGuard guard([&](std::size_t) {
    ++starts;
    return false;
  });
  EXPECT_TRUE(list_items(dir / "missing").empty());
  EXPECT_TRUE(list_items(dir / "empty").empty());
  write_text(dir / "file", "x");
  EXPECT_TRUE(list_items(dir / "file").empty());
  EXPECT_EQ(starts.load(), 0);
}

TEST(ParallelListing, RefusedThreadsGiveTheSameListInTheSameOrder) {
  TempDir dir;
  // Odd numbers share the key "same"; even ones get k0 to k6, which repeat as well, as with e0 and
  // e14 on "k0".
  for (int i = 0; i < 40; ++i) {
    // Half the keys tie, so the listing order shows in the result too.
    put(dir.path(), "e" + std::to_string(i), i % 2 ? "same" : "k" + std::to_string(i % 7));
  }
  put(dir.path(), "broken", "bad");
  put(dir.path(), "thrower", "throw");

  // Taken before any rule is set, as the reference for the runs below. The two broken records add
  // nothing, which leaves 40.
  const auto normal = list_items(dir.path());
  ASSERT_EQ(normal.size(), 40u);
  const std::vector<std::function<bool(std::size_t)>> refusals = {
      [](std::size_t) { return true; },          // no thread at all
      [](std::size_t i) { return i % 3 == 1; },  // some
      [](std::size_t i) { return i >= 5; },      // the system runs out after five
  };
  for (const auto& refuse : refusals) {
    // The guard lives for one round, so a rule is cleared before the next one is set.
    RefusalGuard guard(refuse);
    EXPECT_EQ(list_items(dir.path()), normal);
  }
}

// Current virtual size of this process in bytes, from /proc/self/status.
std::size_t virtual_size() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // "VmSize:" has 7 characters. stoull skips the blanks after it and stops at the "kB" unit,
    // hence the factor 1024.
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

TEST(ParallelListing, RealThreadRefusalIsReadOnTheCallingThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers need address space the limit below takes away";
#endif
  TempDir dir;
  for (int i = 0; i < 64; ++i) put(dir.path(), "e" + std::to_string(i), "k" + std::to_string(i % 9));
  const auto normal = list_items(dir.path());
  ASSERT_EQ(normal.size(), 64u);

  // The address space limit cannot be taken back by an ordinary process once the hard limit is
  // lowered, so it is set in a child. The child inherits the folder's path and the reference list,
  // and reports through its exit code. It leaves by _exit, which skips destructors: the folder
  // still belongs to the parent.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Room for only a few 8 MiB thread stacks: the system refuses the rest.
    const rlimit limit{virtual_size() + (40u << 20), virtual_size() + (40u << 20)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    std::vector<std::thread> probe;
    bool refused = false;
    try {
      // Proves that the limit really bites before the listing is tried. The threads sleep so that
      // their stacks are held at the same time; threads that ended at once could make room for the
      // next.
      for (int i = 0; i < 64; ++i) probe.emplace_back([] { ::usleep(200000); });
    } catch (const std::system_error&) {
      refused = true;
    }
    // A std::thread that is still joinable ends the process when destroyed, so the ones that did
    // start are joined whether or not a later one was refused.
    for (auto& t : probe) t.join();
    if (!refused) ::_exit(2);
    ::_exit(list_items(dir.path()) == normal ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal, or ended by std::terminate, has no exit code to read, so this
  // comes first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong list, 2: limit did not refuse, 3: no limit";
}

}  // namespace
}  // namespace purlwick_test
