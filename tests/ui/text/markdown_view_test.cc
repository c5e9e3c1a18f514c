#include "ui/text/markdown_view.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>

#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "tests/ui/text/snapshot.h"
#include "ui/images/markdown_image.h"
#include "ui/lists/collapsible_section.h"
#include "ui/text/code_block_wrapper.h"
#include "ui/text/code_highlight.h"

namespace {

template <class T>
std::vector<T*> find(Gtk::Widget& root) {
  std::vector<T*> out;
  testsupport::forEachWidget(root, [&](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
  });
  return out;
}

Gtk::Label* labelWithText(Gtk::Widget& root, const std::string& text) {
  for (Gtk::Label* l : find<Gtk::Label>(root)) {
    if (l->get_text() == text) return l;
  }
  return nullptr;
}

bool activateLink(Gtk::Label& label) {
  // The label's only link: its markup names it larkbay-link:0.
  gboolean handled = FALSE;
  g_signal_emit_by_name(label.gobj(), "activate-link", "larkbay-link:0", &handled);
  return handled;
}

class MarkdownWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    messenger_->setHandler(
        engine::Side::Platform, "native_extensions",
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "setClipboardText") {
            copied_.push_back(call.arguments["text"].asString());
          }
          r->success();
        });
  }
  void TearDown() override {
    testsupport::drainLoop();
    if (messenger_) messenger_->setHandler(engine::Side::Platform, "native_extensions", {});
    core::setPlatformMessenger(nullptr);
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::vector<std::string> copied_;
};

TEST_F(MarkdownWidgets, CodeBlockHoverShowsLanguageAndCopyResetsTwoSecondsAfterEachTap) {
  core::ScopedManualClock clock;
  ui::MarkdownBody body("```js\nlet x = 1;\n```\n\n```\nplain\n```", false);
  auto wrappers = find<ui::CodeBlockWrapper>(body);
  ASSERT_EQ(wrappers.size(), 2u);
  ui::CodeBlockWrapper& js = *wrappers[0];
  ui::CodeBlockWrapper& plain = *wrappers[1];
  EXPECT_FALSE(js.overlayShown());
  js.setHovering(true);
  EXPECT_TRUE(js.languageLabelShown());
  plain.setHovering(true);
  EXPECT_TRUE(plain.overlayShown());
  EXPECT_FALSE(plain.languageLabelShown());  // only the copy icon

  js.copy();
  testsupport::drainLoop();
  EXPECT_EQ(copied_, std::vector<std::string>{"let x = 1;"});
  EXPECT_TRUE(js.showsCheckMark());
  clock.advance(std::chrono::seconds(1));
  js.copy();
  clock.advance(std::chrono::seconds(1));  // 2 s after the first tap
  EXPECT_FALSE(js.showsCheckMark());
  js.setHovering(false);
  EXPECT_FALSE(js.overlayShown());
}

TEST_F(MarkdownWidgets, LinksGoToTheHandlerAndTablesScrollWithAVisibleBar) {
  std::vector<std::string> opened;
  ui::MarkdownBody body("[site](https://a.cn)\n\n| a | b |\n|---|---|\n| 1 | 2 |", false,
                        [&](const std::string& url) { opened.push_back(url); });
  Gtk::Label* link = labelWithText(body, "site");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(activateLink(*link));
  EXPECT_EQ(opened, std::vector<std::string>{"https://a.cn"});

  auto scrollers = find<Gtk::ScrolledWindow>(body);
  ASSERT_EQ(scrollers.size(), 1u);
  Gtk::PolicyType h, v;
  scrollers[0]->get_policy(h, v);
  EXPECT_EQ(h, Gtk::POLICY_ALWAYS);
  EXPECT_FALSE(scrollers[0]->get_overlay_scrolling());
}

TEST_F(MarkdownWidgets, MarkdownViewReportsLinksWithTheirTextAndEmptyAddresses) {
  std::vector<std::string> taps;
  ui::MarkdownView view(
      "### 温馨小贴士\n\n[协议](https://x.cn/a \"T\") [空]()", false,
      [&](const std::string& text, const std::string& href, const std::string& title) {
        taps.push_back(text + "|" + href + "|" + title);
      });
  Gtk::Label* line = labelWithText(view, "协议 空");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->get_selectable());
  gboolean handled = FALSE;
  g_signal_emit_by_name(line->gobj(), "activate-link", "larkbay-link:0", &handled);
  g_signal_emit_by_name(line->gobj(), "activate-link", "larkbay-link:1", &handled);
  EXPECT_EQ(taps, (std::vector<std::string>{"协议|https://x.cn/a|T", "空||"}));
  EXPECT_EQ(ui::markdownViewLanguage("language-python"), "python");
  EXPECT_EQ(ui::markdownViewLanguage(""), "c");
}

TEST_F(MarkdownWidgets, DarkHeadingIsDrawnAtTheAppSize) {
  ui::MarkdownBody body("# Big\n\n> quoted", true);
  Gtk::Label* h1 = labelWithText(body, "Big");
  ASSERT_NE(h1, nullptr);
  const std::string markup = h1->get_label().raw();
  EXPECT_NE(markup.find("font=\"22px\""), std::string::npos) << markup;
  EXPECT_NE(markup.find("font_weight=\"700\""), std::string::npos) << markup;
  EXPECT_NE(markup.find("line_height=\"1.727\""), std::string::npos) << markup;
  Gtk::Label* quote = labelWithText(body, "quoted");
  ASSERT_NE(quote, nullptr);
  EXPECT_NE(quote->get_label().raw().find("#D0D7DE"), std::string::npos);  // the quote's text
}

TEST_F(MarkdownWidgets, ImagesAreMarkdownImagesOfTheImageKit) {
  // Loopback only: the HEAD probe of an http image must not leave this machine.
  ui::MarkdownBody body("![alt](images/local.png) [![in](http://127.0.0.1:9/x.png)](https://a.cn)",
                        false);
  auto images = find<ui::MarkdownImage>(body);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_FALSE(images[0]->shown());  // a relative address never shows
  EXPECT_EQ(images[0]->alt(), "alt");
  EXPECT_TRUE(images[1]->isHttp());
  testsupport::drainLoop();
}

TEST_F(MarkdownWidgets, DetailsBecomeACollapsedSection) {
  ui::MarkdownBody body("<details>\n<summary>More</summary>\nhidden text\n</details>", false);
  auto sections = find<ui::CollapsibleSection>(body);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_FALSE(sections[0]->expanded());
  EXPECT_NE(labelWithText(body, "More"), nullptr);
  EXPECT_NE(labelWithText(body, "hidden text"), nullptr);
}

TEST(CodeHighlight, ColoursTokensWithTheThemes) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  const std::string code = "int main() { return 0; } // done";
  auto a11y = ui::highlightCode(code, "c", ui::CodeTheme::a11yLight);
  auto dark = ui::highlightCode(code, "c", ui::CodeTheme::atomOneDark);
  auto colorAt = [&](const std::vector<ui::HighlightSpan>& spans, const std::string& token) {
    const size_t at = code.find(token);
    for (const auto& s : spans) {
      if (s.start <= at && at < s.end) return s.color;
    }
    return ui::Argb{0};
  };
  EXPECT_EQ(colorAt(a11y, "return"), 0xFF7928A1u);   // keyword purple
  EXPECT_EQ(colorAt(a11y, "// done"), 0xFF696969u);  // comment
  EXPECT_EQ(colorAt(dark, "return"), 0xFFC678DDu);
  EXPECT_TRUE(ui::highlightCode(code, "no-such-language", ui::CodeTheme::a11yLight).empty());
}

TEST_F(MarkdownWidgets, ScreenshotOfARichMessage) {
  const char* text =
      "# 发布说明\n\n"
      "这是一条 **Markdown** 消息，包含 *强调*、~~删除线~~、`行内代码` 和 "
      "[链接](https://example.com)。\n\n"
      "## 列表\n\n- 第一项\n- 第二项\n\n1. 步骤一\n2. 步骤二\n\n"
      "> 引用的文字，左侧有竖线。\n\n"
      "```dart\nvoid main() {\n  print('hello'); // greet\n}\n```\n\n"
      "| 名称 | 数量 | 备注 |\n|---|:-:|--:|\n| 苹果 | 3 | 新鲜 |\n| 香蕉 | 12 | 熟透 |\n\n"
      "---\n\n"
      "<details>\n<summary>更多</summary>\n隐藏的内容\n</details>\n\n"
      "行内 <b>标签</b> 原样显示。\n";
  for (bool dark : {false, true}) {
    auto* body = Gtk::make_managed<ui::MarkdownBody>(text, dark);
    for (auto* w : find<ui::CodeBlockWrapper>(*body)) w->setHovering(true);
    const double bg = dark ? 0.12 : 1.0;
    const std::string path = testsupport::snapshot(
        *body, dark ? "markdown_message_dark" : "markdown_message_light", 520, -1, bg, bg, bg);
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  }
}

}  // namespace
