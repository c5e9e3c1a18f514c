#include "ui/text/linkify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/text/gtkmm_ready.h"
#include "ui/text/linkified_text.h"

namespace {

using ui::TextPiece;

struct LinkCase {
  const char* name;
  std::string text;
  std::vector<TextPiece> pieces;
};

TEST(SplitLinks, FindsAddressesTheWayTheKitPatternDoes) {
  const std::vector<LinkCase> cases = {
      {"address inside Chinese text, directly followed by Chinese",
       "请看https://example.com/a?b=1的说明",
       {{"请看", false}, {"https://example.com/a?b=1", true}, {"的说明", false}}},
      {"domain directly followed by Chinese",
       "打开http://www.qq.com谢谢",
       {{"打开", false}, {"http://www.qq.com", true}, {"谢谢", false}}},
      {"ftp is a link", "ftp://files.example.org/x.zip", {{"ftp://files.example.org/x.zip", true}}},
      {"upper-case scheme and domain",
       "HTTPS://EXAMPLE.COM/Path",
       {{"HTTPS://EXAMPLE.COM/Path", true}}},
      {"app scheme with a domain", "liqiao://share.app.cn/x", {{"liqiao://share.app.cn/x", true}}},
      {"app link without a domain stays plain",
       "liqiao://chat-add?id=1",
       {{"liqiao://chat-add?id=1", false}}},
      {"no scheme is not a link", "www.example.com", {{"www.example.com", false}}},
      {"two links",
       "a http://xy.io b https://yz.cn",
       {{"a ", false}, {"http://xy.io", true}, {" b ", false}, {"https://yz.cn", true}}},
      {"a top-level part of more than four letters is no domain",
       "http://host.abcdefg",
       {{"http://host.abcdefg", false}}},
      {"a long s is no ASCII s", "http\u017F://example.com", {{"http\u017F://example.com", false}}},
      {"a one-letter host is too short", "http://x.io", {{"http://x.io", false}}},
      {"empty", "", {}},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(ui::splitLinks(c.text), c.pieces) << c.name;
  }
}

TEST(LinkifiedText, ShowsTheWholeTextAndSendsTapsToTheHandler) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  std::vector<std::string> tapped;
  ui::LinkifiedText text("见https://ab.cn/x 好", ui::TextStyle{.size = 14},
                         [&](const std::string& url) { tapped.push_back(url); });
  EXPECT_EQ(text.get_text(), "见https://ab.cn/x 好");
  EXPECT_TRUE(text.get_selectable());
  ASSERT_EQ(text.pieces().size(), 3u);

  gboolean handled = FALSE;
  g_signal_emit_by_name(text.gobj(), "activate-link", "https://ab.cn/x", &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(tapped, std::vector<std::string>{"https://ab.cn/x"});
}

}  // namespace
