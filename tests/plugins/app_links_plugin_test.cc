/*
 * Checks how a link is picked from the start arguments and then handed out over a method channel.
 * The first test calls the static search directly; the second builds a plugin on a messenger and
 * asks it through a channel of the same name.
 */
#include "plugins/app_links_plugin.h"

#include <gtest/gtest.h>

#include "tests/plugins/plugin_test_util.h"

namespace {

TEST(AppLinksPlugin, FindsTheFirstLinkOfOurScheme) {
  using plugins::AppLinksPlugin;
  EXPECT_EQ(AppLinksPlugin::findAppLink({"--foo", "liqiao://share?ct=1&id=5", "liqiao://ad?id=1"}),
            "liqiao://share?ct=1&id=5");
  // The scheme matches in capitals too, and the link comes back with its case unchanged.
  EXPECT_EQ(AppLinksPlugin::findAppLink({"LIQIAO://chat-add?id=2"}), "LIQIAO://chat-add?id=2");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"bar"}, {"https://liqiao.example/"}, {"liqiaox://a"}, {"/tmp/liqiao://x"}}) {
    EXPECT_FALSE(AppLinksPlugin::findAppLink(args).has_value());
  }
}

TEST(AppLinksPlugin, AnswersTheStartLinkOrNull) {
  auto messenger = engine::Messenger::create();
  engine::MethodChannel app(messenger, plugins::kAppLinksChannel);
  {
    plugins::AppLinksPlugin plugin(messenger, {"--x", "liqiao://share?ct=1&id=5"});
    EXPECT_EQ(plugintest::value(app, "getInitialLink").asString(), "liqiao://share?ct=1&id=5");
    EXPECT_EQ(plugintest::call(app, "other").error().code, engine::kErrorNotImplemented);
  }
  // The block above has already destroyed the first plugin, so its link cannot answer here.
  plugins::AppLinksPlugin none(messenger, {"bar"});
  EXPECT_TRUE(plugintest::value(app, "getInitialLink").isNull());
}

}  // namespace
