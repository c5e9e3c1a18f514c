#include "ui/text/html_view.h"

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>

#include "core/log/log.h"
#include "tests/ui/text/describe_document.h"
#include "tests/ui/text/snapshot.h"
#include "ui/common/tap_area.h"
#include "ui/lists/collapsible_section.h"
#include "ui/text/html_parse.h"

namespace {

using testsupport::describe;

template <class T>
int count(Gtk::Widget& root) {
  int n = 0;
  testsupport::forEachWidget(root, [&](Gtk::Widget& w) { n += dynamic_cast<T*>(&w) != nullptr; });
  return n;
}

struct HtmlCase {
  const char* name;
  std::string html;
  std::string expected;
};

TEST(HtmlParse, DrawsTheSupportedElements) {
  const std::vector<HtmlCase> cases = {
      {"paragraphs and line breaks", "<p>one<br>two</p><p>  three   four </p>",
       "p(14): \"one\" \"\n\" \"two\"\np(14): \"three four\""},
      {"headings", "<h1>T</h1><h3>S</h3>", "h1(28/700): \"T\"\nh3(16.38/700): \"S\""},
      {"inline styles", "<b>b</b><i>i</i><u>u</u><s>s</s><code>c</code>",
       "p(14): \"b\"{b} \"i\"{i} \"u\"{u} \"s\"{s} \"c\"{code}"},
      {"lists and quotes",
       "<ul><li>a</li><li>b</li></ul><ol start=\"2\"><li>x</li></ol>"
       "<blockquote>q</blockquote>",
       "ul: [p(14): \"a\"] [p(14): \"b\"]\nol(2): [p(14): \"x\"]\nquote: [p(14): \"q\"]"},
      {"pre with a language", "<pre><code class=\"language-js\">let a;\n</code></pre>",
       "code[js]: let a;"},
      {"table with th head", "<table><tr><th>h</th></tr><tr><td>v</td></tr></table>",
       "table(head=1;n): \"h\"{b} // \"v\""},
      {"rule and div groups", "<div>a<hr>b</div>", "p(14): \"a\"\nhr\np(14): \"b\""},
      {"safe links only", "<a href=\"https://x.cn\">ok</a> <a href=\"javascript:alert(1)\">js</a>",
       "p(14): \"ok\"{u,link=https://x.cn} \" \" \"js\""},
      {"scripts and styles show nothing", "<script>alert(1)</script><style>p{}</style>text",
       "p(14): \"text\""},
      {"unknown elements show their text", "<marquee>moving</marquee>", "p(14): \"moving\""},
      {"details with summary", "<details><summary>S</summary><p>c</p></details>",
       "details(\"S\"): [p(14): \"c\"]"},
      {"images", "<img src=\"file:///etc/passwd\" alt=\"x\">", "p(14): img(file:///etc/passwd,x)"},
  };
  const ui::MarkdownConfig config = ui::htmlConfig(false);
  for (const HtmlCase& c : cases) {
    const ui::HtmlParseResult r = ui::parseHtml(c.html, config);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(describe(r.document), c.expected) << c.name;
  }
}

TEST(HtmlParse, SpanColoursAndLinkSafety) {
  const ui::HtmlParseResult r = ui::parseHtml(
      "<span style=\"font-weight:bold; color: #ff0000\">red</span><font color=\"blue\">b</font>",
      ui::htmlConfig(false));
  const auto& p = std::get<ui::Paragraph>(r.document.blocks.at(0).content);
  EXPECT_EQ(std::get<ui::TextRun>(p.inlines.at(0)).style.color, 0xFFFF0000u);
  EXPECT_EQ(std::get<ui::TextRun>(p.inlines.at(1)).style.color, 0xFF0000FFu);

  for (const char* bad : {"javascript:alert(1)", "JAVASCRIPT:x", "data:text/html,x",
                          "file:///etc/passwd", "/relative", "vbscript:x", ""}) {
    EXPECT_FALSE(ui::isSafeLinkAddress(bad)) << bad;
  }
  for (const char* good : {"https://a.cn", "HTTP://a.cn", "mailto:a@b.cn", "liqiao://chat-add"}) {
    EXPECT_TRUE(ui::isSafeLinkAddress(good)) << good;
  }
}

// From a fuzzer input: a list number beyond int overflowed the cast, and image sides of any
// size reached the view's scaling.
TEST(HtmlParse, OutOfRangeNumbersAreIgnored) {
  const ui::MarkdownConfig config = ui::htmlConfig(false);
  for (const char* start : {"34444444444444444444444444444", "1e999", "inf", "nan", "2000000000"}) {
    const std::string html = std::string("<ol start=\"") + start + "\"><li>a</li></ol>";
    const ui::HtmlParseResult r = ui::parseHtml(html, config);
    ASSERT_TRUE(r.ok) << start;
    EXPECT_EQ(std::get<ui::ListBlock>(r.document.blocks.at(0).content).start, 1) << start;
  }
  const ui::HtmlParseResult kept = ui::parseHtml("<ol start=\"7\"><li>a</li></ol>", config);
  EXPECT_EQ(std::get<ui::ListBlock>(kept.document.blocks.at(0).content).start, 7);

  const ui::HtmlParseResult r = ui::parseHtml(
      "<img src=\"a\" width=\"1e300\" height=\"nan\"><img src=\"b\" width=\"40px\" "
      "height=\"4097\">",
      config);
  const auto& p = std::get<ui::Paragraph>(r.document.blocks.at(0).content);
  const auto& huge = std::get<ui::ImageInline>(p.inlines.at(0));
  EXPECT_EQ(huge.width, std::nullopt);
  EXPECT_EQ(huge.height, std::nullopt);
  const auto& mixed = std::get<ui::ImageInline>(p.inlines.at(1));
  EXPECT_EQ(mixed.width, 40.0);
  EXPECT_EQ(mixed.height, std::nullopt);
}

std::string pngDataUri() {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 4, 3);
  pixbuf->fill(0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(buffer), size);
  std::string uri = std::string("data:image/png;base64,") + b64;
  g_free(b64);
  g_free(buffer);
  return uri;
}

TEST(HtmlView, LoadsOnlyHttpAndDataImagesAndRunsNoScriptLinks) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  std::vector<std::string> network;
  ui::setHtmlNetworkImageFactory([&](const ui::ImageInline& img) -> Gtk::Widget* {
    network.push_back(img.src);
    return Gtk::make_managed<Gtk::Label>("[net]");
  });
  std::vector<std::string> opened;
  const std::string html =
      "<p><img src=\"file:///etc/hostname\"><img src=\"asset:images/x.png\">"
      "<img src=\"/relative.png\"><img src=\"" +
      pngDataUri() +
      "\" width=\"8\" alt=\"dot\">"
      "<img src=\"https://cdn.example.com/a.png\"></p>"
      "<a href=\"javascript:alert(1)\">run</a>";
  ui::HtmlView view(html, false, [&](const std::string& url) { opened.push_back(url); });
  EXPECT_EQ(network, std::vector<std::string>{"https://cdn.example.com/a.png"});
  int images = 0;
  testsupport::forEachWidget(view, [&](Gtk::Widget& w) {
    if (auto* img = dynamic_cast<Gtk::Image*>(&w)) {
      ++images;
      EXPECT_EQ(img->get_pixbuf()->get_width(), 8);  // scaled to its width attribute
      EXPECT_EQ(img->get_pixbuf()->get_height(), 6);
    }
  });
  EXPECT_EQ(images, 1);  // the data image only; file:, asset: and relative give nothing
  int runLabels = 0;
  testsupport::forEachWidget(view, [&](Gtk::Widget& w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text() == "run") {
      ++runLabels;
      EXPECT_EQ(l->get_label().raw().find("<a"), std::string::npos) << l->get_label().raw();
    }
  });
  EXPECT_EQ(runLabels, 1);  // a javascript: link is plain text: nothing to tap
  EXPECT_TRUE(opened.empty());
  ui::setHtmlNetworkImageFactory({});
}

TEST(HtmlView, ErrorWidgetLogsAndShowsTheErrorText) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  std::vector<std::string> lines;
  auto previous = core::setAppLogSink([&](std::string_view l) { lines.emplace_back(l); });
  Gtk::Widget* w = ui::htmlErrorWidget("bad input");
  core::setAppLogSink(previous);
  auto* label = dynamic_cast<Gtk::Label*>(w);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->get_text(), "HTML解析错误.");
  EXPECT_EQ(lines, std::vector<std::string>{"html解析：bad input"});
  delete w;
}

TEST(HtmlView, ASummaryTapOpensAndClosesItsDetails) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  ui::HtmlView view("<details><summary>S</summary><p>inside</p></details>", false);
  ui::DetailsContentWrapper* wrapper = nullptr;
  ui::TapArea* header = nullptr;
  testsupport::forEachWidget(view, [&](Gtk::Widget& w) {
    if (auto* d = dynamic_cast<ui::DetailsContentWrapper*>(&w)) wrapper = d;
    if (auto* t = dynamic_cast<ui::TapArea*>(&w); t && !header) header = t;
  });
  ASSERT_NE(wrapper, nullptr);
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(wrapper->open());
  header->activate();
  EXPECT_TRUE(wrapper->open());
  header->activate();
  EXPECT_FALSE(wrapper->open());
}

TEST(HtmlView, ScreenshotOfAnHtmlMessage) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  const std::string html =
      "<h2>机器人公告</h2><p>欢迎使用 <b>栎桥</b>，请阅读<a href=\"https://example.com\">说明</a>。"
      "<span style=\"color:#d91e18\">红色提示</span></p>"
      "<ul><li>第一条</li><li>第二条 <i>斜体</i></li></ul>"
      "<blockquote>引用内容</blockquote>"
      "<pre><code class=\"language-python\">def hi():\n    return 'hi'  # say\n</code></pre>"
      "<table><tr><th>项目</th><th>值</th></tr><tr><td>速度</td><td>快</td></tr></table>"
      "<details open><summary>展开的详情</summary><p>详情里的文字</p></details>"
      "<details><summary>收起的详情</summary><p>看不见</p></details>"
      "<p><img src=\"" +
      pngDataUri() + "\" width=\"40\"> 数据图片</p><script>alert(1)</script>";
  auto* view = Gtk::make_managed<ui::HtmlView>(html, false);
  EXPECT_EQ(count<ui::DetailsContentWrapper>(*view), 2);
  testsupport::snapshot(*view, "html_message_light", 480);
}

}  // namespace
