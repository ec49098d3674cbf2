// Start-up: the forced environment, the context thread, the fixed application context, and the
// fatal exit.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "chooser.h"
#include "run.h"
#include "start.h"

namespace {

TEST(Startup, ForcesTheWebViewVariablesOverUserValues) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "", 1);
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
  pthread_t caller = pthread_self();
  bool other_thread = false;
  auto ctx = purlwick_app::build_context_on_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
    return purlwick_lib::run::inner(shell::embedded_assets());
  });
  ASSERT_TRUE(ctx.has_value());
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "create-app-ctx");
  EXPECT_EQ(ctx->product_name, "Purlwick");
}

TEST(Startup, AFailingContextBuilderIsReportedNotPropagated) {
  auto ctx = purlwick_app::build_context_on_thread([]() -> shell::Context { throw std::runtime_error("boom"); });
  ASSERT_FALSE(ctx.has_value());
  EXPECT_EQ(ctx.error(), "the generated application context failed during its creation");
}

TEST(StartupDeathTest, FatalWritesOneLineAndExitsWith101) {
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
  EXPECT_EQ(c.assets, &shell::embedded_assets());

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
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(c.icon.rgba[i * 4 + 3], 255) << "pixel " << i;

  // Every grant is for window "main", local origin, no web view pattern.
  ASSERT_FALSE(c.grants.empty());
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
  EXPECT_EQ(shell::content_type_for("/index.html").substr(0, 9), "text/html");
}

TEST(DialogFilters, ExtensionsMatchInAnyCase) {
  struct Case {
    const char* extension;
    const char* pattern;
  };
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

}  // namespace
