#include "ui/text/markdown_parse.h"

#include <gtest/gtest.h>

#include "tests/ui/text/describe_document.h"
#include "ui/text/details_parse.h"

namespace {

using testsupport::describe;

struct MarkdownCase {
  const char* name;
  std::string markdown;
  std::string expected;
};

TEST(MarkdownParse, RendersTheTableOfInputs) {
  const std::vector<MarkdownCase> cases = {
      {"plain text in the paragraph style", "just text", "p(14): \"just text\""},
      {"headings take the app's sizes", "# Title\n\n### Small\n\n###### Tiny",
       "h1(22/700): \"Title\"\nh3(18/700): \"Small\"\nh6(16/700): \"Tiny\""},
      {"emphasis, strong, strikethrough, inline code", "a *b* **c** ~~d~~ `e`",
       "p(14): \"a \" \"b\"{i} \" \" \"c\"{b} \" \" \"d\"{s} \" \" \"e\"{code}"},
      {"a bold tag pair shows literally with its tags", "say <b>word</b> now",
       "p(14): \"say <b>word</b> now\""},
      {"an HTML block other than details shows literally", "<div>\nhi\n</div>",
       "p(14): \"<div>\nhi\n</div>\""},
      {"details block with a summary",
       "<details>\n<summary>More</summary>\nhidden text\n</details>",
       "p(14): details(More|hidden text)"},
      {"details without summary is titled 详情", "<details>\nbody only\n</details>",
       "p(14): details(详情|body only)"},
      {"text before an inline details block shows only the section",
       "intro <details><summary>S</summary> inner </details>", "p(14): details(S|inner)"},
      {"links are underlined and carry their address",
       "[site](https://a.cn \"T\") and https://auto.example.com",
       "p(14): \"site\"{u,link=https://a.cn} \" and \" "
       "\"https://auto.example.com\"{u,link=https://auto.example.com}"},
      {"images, also inside links",
       "![pic](https://cdn.example.com/x.png) [![in](i.png)](https://x.cn)",
       "p(14): img(https://cdn.example.com/x.png,pic) \" \" img(i.png,in,in-link)"},
      {"lists", "- a\n- b\n\n3. x\n4. y",
       "ul: [p(14): \"a\"] [p(14): \"b\"]\nol(3): [p(14): \"x\"] [p(14): \"y\"]"},
      {"table with head row and alignments", "| a | b |\n|---|:-:|\n| 1 | **2** |",
       "table(head=1;n,c): \"a\"{b} | \"b\"{b} // \"1\" | \"2\"{b}"},
      {"fenced code with and without a language", "```js\nlet x = 1;\n```\n\n```\nplain\n```",
       "code[js]: let x = 1;\ncode[]: plain"},
      {"quote and rule", "> quoted\n\n---", "quote: [p(14): \"quoted\"]\nhr"},
  };
  const ui::MarkdownConfig config = ui::appMarkdownConfig(false);
  for (const MarkdownCase& c : cases) {
    EXPECT_EQ(describe(ui::parseMarkdown(c.markdown, config)), c.expected) << c.name;
  }
}

TEST(MarkdownParse, DarkModeKeepsTheAppSizesOverTheRendererDefaults) {
  const ui::MarkdownConfig dark = ui::appMarkdownConfig(true);
  EXPECT_EQ(ui::rendererDefaults(true).get("h1").style.size, 32);
  const ui::RichDocument doc = ui::parseMarkdown("# Big", dark);
  EXPECT_EQ(describe(doc), "h1(22/700): \"Big\"");
  const auto& h1 = std::get<ui::Paragraph>(doc.blocks[0].content);
  EXPECT_EQ(h1.style.lineHeight, 1.7273);

  EXPECT_EQ(dark.get("blockquote").bar, 0xFFD0D7DE);
  EXPECT_EQ(dark.get("blockquote").barWidth, 4);
  EXPECT_EQ(dark.get("hr").bar, 0xFFFFFFFF);
  EXPECT_EQ(dark.get("hr").barWidth, 2);
  EXPECT_EQ(dark.get("code").style.background, 0xCC555555);
  EXPECT_EQ(dark.get("pre").fill, 0xFF555555);
  EXPECT_EQ(dark.get("pre").theme, ui::CodeTheme::a11yLight);
  EXPECT_EQ(ui::appMarkdownConfig(false).get("pre").fill, 0xFFEFF1F3);
  EXPECT_EQ(ui::appMarkdownConfig(false).get("pre").defaultLanguage, "dart");
  EXPECT_EQ(ui::appMarkdownConfig(false).get("table").cellPadH, 8);
}

TEST(HtmlTextNode, FollowsTheChatTextNodeRules) {
  const ui::TextStyle style{.size = 14};
  EXPECT_EQ(testsupport::describeInlines(ui::htmlTextNode("no tags", style)), "\"no tags\"");
  EXPECT_EQ(testsupport::describeInlines(ui::htmlTextNode("a <i>b</i>", style)), "\"a <i>b</i>\"");
  EXPECT_EQ(testsupport::describeInlines(
                ui::htmlTextNode("<details><summary>More</summary>hidden text</details>", style)),
            "details(More|hidden text)");
  // The pattern is case-sensitive, and the element must be at the top level.
  EXPECT_EQ(testsupport::describeInlines(ui::htmlTextNode("<DETAILS>x</DETAILS>", style)),
            "\"<DETAILS>x</DETAILS>\"");
  EXPECT_EQ(testsupport::describeInlines(ui::htmlTextNode("<p><details>x</details></p>", style)),
            "details(详情|x)");  // HTML parsing closes the p before a details
  EXPECT_EQ(testsupport::describeInlines(ui::htmlTextNode(
                "<details><summary>A</summary><summary>B</summary>rest</details>", style)),
            "details(A|Brest)");
}

}  // namespace
