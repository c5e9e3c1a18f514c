// Deeply nested Markdown and HTML from other users: parsed, laid out and freed without
// exhausting the stack, the deepest text still shown.
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>

#include <functional>

#include "tests/ui/text/gtkmm_ready.h"
#include "ui/text/html_nesting.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"

namespace {

// Main-loop rounds a long text may take on the worker (each waits for the next event).
constexpr int kMaxParseWait = 100000;

std::string repeated(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// How deep quotes, lists, groups and details nest, and all text the document shows.
size_t walk(const ui::Blocks& blocks, std::string& text) {
  size_t deepest = 0;
  auto inlines = [&text](const std::vector<ui::Inline>& in) {
    for (const ui::Inline& i : in) {
      if (const auto* run = std::get_if<ui::TextRun>(&i)) text += run->text;
      if (const auto* d = std::get_if<ui::DetailsInline>(&i)) text += d->title + d->body;
    }
  };
  for (const ui::Block& b : blocks) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ui::Paragraph>) {
            inlines(v.inlines);
          } else if constexpr (std::is_same_v<T, ui::ListBlock>) {
            for (const ui::Blocks& item : v.items)
              deepest = std::max(deepest, 1 + walk(item, text));
          } else if constexpr (std::is_same_v<T, ui::HtmlDetailsBlock>) {
            inlines(v.summary);
            deepest = std::max(deepest, 1 + walk(v.children, text));
          } else if constexpr (std::is_same_v<T, ui::QuoteBlock> ||
                               std::is_same_v<T, ui::GroupBlock>) {
            deepest = std::max(deepest, 1 + walk(v.children, text));
          }
        },
        b.content);
  }
  return deepest;
}

bool showsLabelWith(Gtk::Widget& w, const std::string& text) {
  if (auto* l = dynamic_cast<Gtk::Label*>(&w);
      l && l->get_text().raw().find(text) != std::string::npos) {
    return true;
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (showsLabelWith(*child, text)) return true;
    }
  }
  return false;
}

TEST(RichNesting, DeepMessagesAreLaidOutFlatWithTheirText) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  struct Case {
    std::string name;
    bool html;
    std::string text;
    std::vector<std::string> shown;  // in this order in the document's text
  };
  const std::vector<Case> cases = {
      {"5,000 quotes", false, std::string(5000, '>') + " 底层", {"底层"}},
      {"100,000 quotes", false, std::string(100000, '>') + " 底层", {"底层"}},
      {"a quote deeper on each line",
       false,
       [] {
         std::string md;
         for (int i = 1; i <= 300; ++i)
           md += std::string(i, '>') + " 第" + std::to_string(i) + "\n";
         return md;
       }(),
       {"第1", "第20", "第300"}},
      {"100,000 nested list items", false, repeated("- ", 100000) + "底层", {"底层"}},
      {"a details block over 100,000 divs",
       false,
       "<details><summary>标题</summary>" + repeated("<div>", 100000) + "底层</details>",
       {"标题", "底层"}},
      {"5,000 divs", true, repeated("<div>", 5000) + "底层", {"底层"}},
      {"100,000 closed divs and a paragraph after",
       true,
       repeated("<div>", 100000) + "底层" + repeated("</div>", 100000) + "<p>之后</p>",
       {"底层", "之后"}},
      {"100,000 blockquotes", true, repeated("<blockquote>", 100000) + "底层", {"底层"}},
      {"5,000 nested list items", true, repeated("<ul><li>", 5000) + "底层", {"底层"}},
      {"100,000 details", true, repeated("<details open>", 100000) + "底层", {"底层"}},
      {"100,000 divs written self-closed", true, repeated("<div/>", 100000) + "底层", {"底层"}},
      {"20,000 misnested bold blocks", true, repeated("<b><div></b>", 20000) + "底层", {"底层"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::OffscreenWindow window;
    window.set_size_request(400, -1);
    const ui::RichDocument* doc = nullptr;
    // Long texts are parsed on a worker: the document holds once the view is ready.
    const auto waitReady = [](auto& view) {
      for (int i = 0; i < kMaxParseWait && !view.ready(); ++i) {
        g_main_context_iteration(nullptr, TRUE);
      }
      ASSERT_TRUE(view.ready());
    };
    if (c.html) {
      auto* view = Gtk::make_managed<ui::HtmlView>(c.text, false);
      window.add(*view);
      waitReady(*view);
      ASSERT_FALSE(view->failed());
      doc = &view->document();
    } else {
      auto* body = Gtk::make_managed<ui::MarkdownBody>(c.text, false);
      window.add(*body);
      waitReady(*body);
      doc = &body->document();
    }
    std::string text;
    EXPECT_LE(walk(doc->blocks, text), ui::kMaxBlockNesting);
    size_t at = 0;
    for (const std::string& s : c.shown) {
      at = text.find(s, at);
      ASSERT_NE(at, std::string::npos) << s;
    }
    window.show_all();
    testsupport::layoutNow(window);
    EXPECT_TRUE(showsLabelWith(window, c.shown.front()));
  }
}

TEST(RichNesting, DeepTagsBeforeTheHtmlParserAreCountedAsTheParserNestsThem) {
  struct Case {
    const char* name;
    std::string html;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the third level goes, with its end tag", "<div><div><div>x</div></div></div>y",
       "<div><div>x</div></div>y"},
      {"void elements and implied closes do not nest", "<p>a<p>b<li>c<li>d<br><img src=a>e",
       "<p>a<p>b<li>c<li>d<br><img src=a>e"},
      {"a self-closing slash still opens a div", "<div/><div/><div/>x", "<div/><div/>x"},
      {"a misnested end tag closes nothing", "<div><span></div><div>x", "<div><span></div>x"},
      {"a quoted \">\" stays in its attribute", "<div a='>'><i><b>x", "<div a='>'><i>x"},
      {"a quote inside an unquoted value opens nothing", "<a b=x\"y><i><b>x", "<a b=x\"y><i>x"},
      {"tags in comments and scripts are text",
       "<!-- <div><div><div> --><script><div><div><div></script><i>x",
       "<!-- <div><div><div> --><script><div><div><div></script><i>x"},
      {"an abrupt comment ends at once", "<!--><i><b><u>x", "<!--><i><b>x"},
      {"tags are named case-blind", "<DIV><Div><div>x</DIV></div>y", "<DIV><Div>x</div>y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::flattenDeepTags(c.html, 2), c.expected) << c.name;
  }
}

}  // namespace
