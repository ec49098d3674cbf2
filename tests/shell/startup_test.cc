// Start-up: the forced environment, the context thread, the fixed application context, and the
// fatal exit.
#include <gtest/gtest.h>
#include <pthread.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chooser.h"
#include "run.h"
#include "start.h"
#include "testing/temp_folder.h"

namespace {

TEST(Startup, ForcesTheWebViewVariablesOverUserValues) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "", 1);
  // The three variables start out as "0", unset and empty. All must end as "1", so setting only
  // the missing ones would not pass.
  ASSERT_TRUE(purlwick_app::force_environment().has_value());
  for (const char* name : {"LIBGL_ALWAYS_SOFTWARE", "WEBKIT_DISABLE_DMABUF_RENDERER",
                           "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"}) {
    ASSERT_NE(std::getenv(name), nullptr) << name;
    EXPECT_STREQ(std::getenv(name), "1") << name;
  }
}

TEST(Startup, ContextIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = {};
  // The caller's id is taken here because pthread_self inside the builder names the thread that
  // runs the builder.
  pthread_t caller = pthread_self();
  bool other_thread = false;
  // The builder writes into this test's locals by reference. They are read only after the call has
  // returned with the context the builder made.
  auto ctx = purlwick_app::build_context_on_thread([&] {
    pthread_attr_t attr;
    // This fills attr from the running thread, so the size is the one in effect and not merely a
    // default. The attributes hold resources and are destroyed after use.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
    return purlwick_lib::run::inner(shell::embedded_assets());
  });
  ASSERT_TRUE(ctx.has_value());
  EXPECT_TRUE(other_thread);
  // The size is compared as a minimum, 8388608 bytes, so a stack that is rounded up still passes.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  // Linux keeps at most 15 characters of a thread name. This one has 14 and comes back whole.
  EXPECT_STREQ(name, "create-app-ctx");
  EXPECT_EQ(ctx->product_name, "Purlwick");
}

TEST(Startup, AFailingContextBuilderIsReportedNotPropagated) {
  // The return type is spelled out because a body that only throws would be deduced as void. The
  // exception's own text, "boom", does not show in the reported error, which is a fixed sentence.
  auto ctx = purlwick_app::build_context_on_thread([]() -> shell::Context { throw std::runtime_error("boom"); });
  ASSERT_FALSE(ctx.has_value());
  EXPECT_EQ(ctx.error(), "the generated application context failed during its creation");
}

TEST(StartupDeathTest, FatalWritesOneLineAndExitsWith101) {
  // The statement runs in a child process, so the exit does not end the test program. The pattern
  // is matched against the child's standard error, and its anchors leave no room for a second
  // line.
  EXPECT_EXIT(purlwick_app::fatal("the generated application context failed during its creation"),
              ::testing::ExitedWithCode(101),
              "^the generated application context failed during its creation\n$");
}

TEST(ApplicationContext, DescribesTheOneWindowAndTheApplication) {
  const shell::Context c = purlwick_lib::run::inner(shell::embedded_assets());
  EXPECT_EQ(c.product_name, "Purlwick");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.identifier, "app.purlwick.desktop");
  EXPECT_EQ(c.package.name, "Purlwick");
  EXPECT_EQ(c.package.version, "1.0.0");
  EXPECT_EQ(c.package.package_name, "purlwick");
  EXPECT_EQ(c.package.authors, "");
  EXPECT_EQ(c.package.description, "");
  // Addresses are compared, so the context must refer to the shared assets object itself and not
  // to an equal copy.
  EXPECT_EQ(c.assets, &shell::embedded_assets());

  // This has to stop the test on failure, since front() on an empty list is undefined.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Purlwick");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 400);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.resizable);
  EXPECT_FALSE(w.maximized);

  // 32x32 RGBA, every pixel opaque.
  ASSERT_EQ(c.icon.width, 32);
  ASSERT_EQ(c.icon.height, 32);
  // Alpha is the fourth byte of each pixel, so pixel 0 is checked at byte 3 and pixel 1023 at byte
  // 4095. The assertion ends the test at the first bad pixel instead of reporting up to 1024 of
  // them.
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(c.icon.rgba[i * 4 + 3], 255) << "pixel " << i;

  EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.ico"}));

  // Every grant is for window "main", local origin, no web view pattern.
  ASSERT_FALSE(c.grants.empty());
  // An empty list would pass this loop without checking anything, which is why emptiness is ruled
  // out first.
  for (const auto& g : c.grants) {
    EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << g.operation;
    EXPECT_TRUE(g.webviews.empty()) << g.operation;
    EXPECT_EQ(g.origin, shell::Origin::Local) << g.operation;
  }
}

TEST(ApplicationContext, ThePageIsServedFromTheAssets) {
  auto index = shell::embedded_assets().lookup("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->find("<html"), std::string::npos);
  // Only the first nine characters are compared, so a charset after the type is accepted.
  EXPECT_EQ(shell::content_type_for("/index.html").substr(0, 9), "text/html");
}

TEST(DialogFilters, ExtensionsMatchInAnyCase) {
  struct Case {
    const char* extension;
    const char* pattern;
  };
  // Each letter becomes a bracket pair of its lower and upper case, while digits and dots stay as
  // they are: "mp4" gives two pairs and a plain 4. A lone star passes through unchanged.
  const Case cases[] = {
      {"pdf", "*.[pP][dD][fF]"},
      {"zip", "*.[zZ][iI][pP]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp4", "*.[mM][pP]4"},
      {"*", "*"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::detail::extension_pattern(c.extension), c.pattern);
}

}  // namespace

namespace {

TEST(ResourceDirectory, IsTheExecutableFolderUnlessInstalled) {
  struct Case {
    const char* exe_dir;
    const char* expected;
  };
  // The path is tidied before it is compared, so a trailing slash or "bin/../bin" gives the same
  // answer as the plain folder. The test creates no library folder for the rows under /usr.
  const Case cases[] = {
      {"/work/main/build", "/work/main/build"},
      {"/opt/purlwick", "/opt/purlwick"},
      {"/usr/bin", "/usr/lib/purlwick"},
      {"/usr/bin/", "/usr/lib/purlwick"},
      {"/usr/local/bin", "/usr/local/lib/purlwick"},
      {"/usr/local/bin/../bin", "/usr/local/lib/purlwick"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::resource_dir_for(c.exe_dir, "purlwick"), std::filesystem::path(c.expected)) << c.exe_dir;
  }
}

// A copy installed under another prefix or a staging root finds its library folder the same way,
// once that folder exists; a bin folder without one keeps its resources beside the executable.
TEST(ResourceDirectory, AnyBinFolderWithItsLibraryFolderBesideIt) {
  const purlwick_lib::testing::TempFolder tmp;
  const auto& root = tmp.path();
  std::filesystem::create_directories(root / "staged/usr/bin");
  std::filesystem::create_directories(root / "staged/usr/lib/purlwick");
  std::filesystem::create_directories(root / "home/bin");
  std::filesystem::create_directories(root / "home/lib/other");
  EXPECT_EQ(shell::resource_dir_for(root / "staged/usr/bin", "purlwick"), root / "staged/usr/lib/purlwick");
  EXPECT_EQ(shell::resource_dir_for(root / "staged/usr/bin/", "purlwick"), root / "staged/usr/lib/purlwick");
  // home/lib exists but holds only "other", so a lib folder alone is not enough; it must contain
  // the package's own folder.
  EXPECT_EQ(shell::resource_dir_for(root / "home/bin", "purlwick"), root / "home/bin");
  EXPECT_EQ(shell::resource_dir_for(root / "staged/usr/lib/purlwick", "purlwick"), root / "staged/usr/lib/purlwick");
}

}  // namespace

namespace {

// The picture's pixel size from a PNG file's header (IHDR), or {0, 0}.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24] = {};
  // The signature takes 8 bytes and the first chunk's length 4, which puts the chunk type at 12,
  // the width at 16 and the height at 20. A missing or short file fails the read, and the header
  // is then not compared.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 ||
      std::memcmp(head + 12, "IHDR", 4) != 0) {
    return {0, 0};
  }
  // PNG numbers are big-endian: bytes 0, 0, 1, 0 give 256. The casts come before the shifts so
  // that a high first byte cannot run into the sign bit of an int.
  auto be = [&](int at) {
    return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 | std::uint32_t(head[at + 2]) << 8 | head[at + 3];
  };
  return {be(16), be(20)};
}

// The bundle icons the context names exist in the build's application folder at their sizes.
TEST(ApplicationIcons, TheBundleIconsExistAtTheirSizes) {
  const std::filesystem::path app_dir = PWK_APP_BUILD_DIR;
  const shell::Context c = purlwick_lib::run::inner(shell::embedded_assets());
  // The indexes 0 to 3 used below rely on this count.
  ASSERT_EQ(c.bundle.icons.size(), 4u);
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{32, 32}, {128, 128}, {256, 256}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(png_size(app_dir / c.bundle.icons[i]), sizes[i]) << c.bundle.icons[i];

  // An icon directory (reserved 0, type 1) holding the 32 and 256 pixel pictures among others.
  std::ifstream ico(app_dir / c.bundle.icons[3], std::ios::binary);
  // A file that cannot be opened yields no bytes and fails the size check that follows.
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(ico)), {});
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 0);
  EXPECT_EQ(bytes[2] | bytes[3] << 8, 1);
  const int count = bytes[4] | bytes[5] << 8;
  // Entries of 16 bytes follow the 6-byte header, so four pictures need at least 70 bytes. This
  // keeps the width loop inside the buffer.
  ASSERT_GE(bytes.size(), 6u + 16u * count);
  std::vector<int> widths;
  // The width is stored in a single byte, which cannot hold 256, so the format writes 0 for it.
  for (int i = 0; i < count; ++i) widths.push_back(bytes[6 + 16 * i] == 0 ? 256 : bytes[6 + 16 * i]);
  EXPECT_NE(std::find(widths.begin(), widths.end(), 32), widths.end());
  EXPECT_NE(std::find(widths.begin(), widths.end(), 256), widths.end());
}

// The window icon is the 32 pixel bundle icon, its transparent corners filled with one colour.
TEST(ApplicationIcons, TheWindowIconIsTheThirtyTwoPixelPicture) {
  const shell::Context c = purlwick_lib::run::inner(shell::embedded_assets());
  const auto file = std::filesystem::path(PWK_APP_BUILD_DIR) / "icons/32x32.png";
  GError* error = nullptr;
  GdkPixbuf* png = gdk_pixbuf_new_from_file(file.c_str(), &error);
  ASSERT_NE(png, nullptr) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(png), 32);
  // The x * 4 step below needs four bytes per pixel, which a pixbuf has only with an alpha
  // channel.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  const int stride = gdk_pixbuf_get_rowstride(png);
  const guchar* px = gdk_pixbuf_read_pixels(png);
  int opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Rows of the pixbuf may be padded, so they are stepped by its stride, while the window icon
      // is packed. Pixel x 1, y 2 is at 2 * stride + 4 here and at byte 260 there.
      const guchar* p = px + y * stride + x * 4;
      const std::uint8_t* w = c.icon.rgba + (y * 32 + x) * 4;
      if (p[3] != 255) continue;
      ++opaque;
      ASSERT_EQ(std::memcmp(p, w, 4), 0) << "pixel " << x << "," << y;
    }
  }
  // Only the margin and rounded corners around the tile are see-through.
  EXPECT_GT(opaque, 32 * 32 * 3 / 4);
  // px points into the pixbuf, so it is released only after the last pixel has been read.
  g_object_unref(png);
}

}  // namespace
