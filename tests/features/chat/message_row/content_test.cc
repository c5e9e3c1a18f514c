// The content view of a row by content type, and the decoded bot buttons of text messages.
#include <gtkmm/label.h>

#include "features/chat/views/message_buttons.h"
#include "features/chat/views/message_content.h"
#include "features/chat/views/post_content_preview.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/sticker_row.h"
#include "features/chat/views/text_bubble.h"
#include "features/chat/views/tip_row.h"
#include "tests/features/chat/message_row/row_test_env.h"
#include "tests/support/loop.h"

namespace {

using rowtest::kPeerId;

class ContentTest : public rowtest::MessageRowTest {
 protected:
  // Looks through the whole tree under `w` by dynamic_cast, so a view is found however deeply it
  // is wrapped, and a class derived from T counts as well.
  template <class T>
  static bool holds(Gtk::Widget& w) {
    return uitest::findWidget(w, [](Gtk::Widget& x) { return dynamic_cast<T*>(&x) != nullptr; });
  }
};

// All four outcomes are checked for each type, the three wrong ones for absence, so a row that
// showed both a view and the notice would fail.
TEST_F(ContentTest, EachTypeGetsItsViewOrTheUnsupportedNotice) {
  enum class View { text, post, sticker, unsupported };
  struct Case {
    int type;
    View view;
  };
  // Types are kept as int so that the table can also hold bare numbers such as 15 and 99. These
  // must end in the notice just like the named types that have no view, and never in an empty or
  // missing row.
  const Case cases[] = {
      {proto::CONTENT_TYPE_TEXT, View::text},
      {proto::CONTENT_TYPE_IMAGE, View::unsupported},
      {proto::CONTENT_TYPE_MARKDOWN, View::unsupported},
      {proto::CONTENT_TYPE_FILE, View::unsupported},
      {proto::CONTENT_TYPE_FORM, View::unsupported},
      {proto::CONTENT_TYPE_POST, View::post},
      {proto::CONTENT_TYPE_EXPRESSION, View::sticker},
      {proto::CONTENT_TYPE_HTML, View::unsupported},
      {proto::CONTENT_TYPE_VIDEO, View::unsupported},
      {proto::CONTENT_TYPE_AUDIO, View::unsupported},
      {proto::CONTENT_TYPE_LIVE_VIDEO, View::unsupported},
      {proto::CONTENT_TYPE_LIVE_AUDIO, View::unsupported},
      {proto::CONTENT_TYPE_A2UI, View::unsupported},
      {15, View::unsupported},
      {99, View::unsupported},
      {0, View::unsupported},
  };
  openChat(kPeerId, proto::CT_P2P);
  for (const Case& c : cases) {
    auto m = message("m" + std::to_string(c.type), "left", kPeerId, "王五");
    m.contentType = static_cast<proto::ContentType>(c.type);
    // Set whatever the type is: the post case needs an id, and the other cases show that having
    // one does not turn a message into a post.
    m.content.set_postid("42");
    auto* r = row(m);
    ASSERT_NE(r, nullptr) << c.type;
    ASSERT_NE(r->body(), nullptr) << c.type;
    Gtk::Widget& content = r->body()->content();
    EXPECT_EQ(holds<chat::TextMessageBubble>(content), c.view == View::text) << c.type;
    EXPECT_EQ(holds<chat::PostCard>(content), c.view == View::post) << c.type;
    EXPECT_EQ(holds<chat::StickerMessage>(content), c.view == View::sticker) << c.type;
    EXPECT_EQ(uitest::findLabel(content, chat::kUnsupportedContentText) != nullptr,
              c.view == View::unsupported)
        << c.type;
    // An unsupported message still has its avatar and header.
    EXPECT_NE(r->avatar()->picture(), nullptr) << c.type;
    EXPECT_NE(uitest::findLabel(*r, "王五"), nullptr) << c.type;
    clear();
  }
  // A tip gets a row class of its own in place of a MessageRow, so it has no body() to look into
  // and cannot be one of the cases above.
  auto tip = message("t", "left", kPeerId, "王五");
  tip.contentType = proto::CONTENT_TYPE_TIP;
  EXPECT_NE(dynamic_cast<chat::TipRow*>(chat::buildMessageRow(*container_, tip, 0)), nullptr);
}

TEST_F(ContentTest, ALaterBubbleTakesItsTypesPlaceInTheTable) {
  openChat(kPeerId, proto::CT_P2P);
  // The rest of the test relies on images having no view at the start. If one is registered some
  // day, this check points at the cause.
  EXPECT_FALSE(chat::hasContentView(proto::CONTENT_TYPE_IMAGE));
  std::vector<std::string> built;
  chat::setContentView(proto::CONTENT_TYPE_IMAGE,
                       [&](core::Container&, const core::MessageItem& m, const nlohmann::json& b) {
                         // dump() writes object keys in alphabetical order, so the message's text,
                         // actionType, url is recorded as actionType, text, url. The builder is
                         // handed the decoded list, not the raw string.
                         built.push_back(m.msgId + " " + b.dump());
                         return Gtk::make_managed<Gtk::Label>("图片");
                       });
  auto m = message("m1", "left", kPeerId, "王五");
  m.contentType = proto::CONTENT_TYPE_IMAGE;
  m.content.set_buttons(R"([{"text":"看看","actionType":1,"url":"https://a.example"}])");
  auto* r = row(m);
  EXPECT_NE(uitest::findLabel(r->body()->content(), "图片"), nullptr);
  EXPECT_EQ(built, (std::vector<std::string>{
                       R"(m1 [{"actionType":1,"text":"看看","url":"https://a.example"}])"}));
  clear();
  // The table belongs to no container and so outlives this test. The builder refers to the local
  // `built`, so leaving it registered would let a later image row write to a vector that is gone,
  // and would break the tests that expect the notice for images.
  chat::setContentView(proto::CONTENT_TYPE_IMAGE, nullptr);
  EXPECT_FALSE(chat::hasContentView(proto::CONTENT_TYPE_IMAGE));
  EXPECT_NE(uitest::findLabel(*row(m), chat::kUnsupportedContentText), nullptr);
}

// Each entry of the outer list is one line and an inner list is a single line of several buttons.
// The first case has three buttons, A alone and B with C, and so two lines. Empty text, null, a
// lone object and broken JSON all count as no buttons, and the bubble itself is still built.
TEST_F(ContentTest, TextBubblesGetTheDecodedButtonListOrNone) {
  struct Case {
    const char* buttons;
    std::size_t lines;
  };
  const Case cases[] = {
      {R"([{"text":"A","actionType":2,"value":"x"},[{"text":"B"},{"text":"C"}]])", 2},
      {"", 0},
      {"null", 0},
      {R"({"text":"A","actionType":2})", 0},  // not a list
      {"[{broken", 0},
  };
  openChat(kPeerId, proto::CT_P2P);
  for (const Case& c : cases) {
    auto m = message("m1", "left", kPeerId, "王五");
    m.content.set_buttons(c.buttons);
    auto* r = row(m);
    auto* bubble = dynamic_cast<chat::TextMessageBubble*>(uitest::findWidget(
        *r, [](Gtk::Widget& x) { return dynamic_cast<chat::TextMessageBubble*>(&x) != nullptr; }));
    ASSERT_NE(bubble, nullptr);
    if (c.lines == 0) {
      EXPECT_EQ(bubble->buttonsRow(), nullptr) << c.buttons;  // no empty row either
    } else {
      ASSERT_NE(bubble->buttonsRow(), nullptr);
      EXPECT_EQ(bubble->buttonsRow()->lines().size(), c.lines) << c.buttons;
    }
    clear();
  }
}

// Post bodies nested far deeper than any page: the row is built and drawn, the text shown.
TEST_F(ContentTest, DeeplyNestedPostBodiesAreShown) {
  // The string constructor that repeats takes a single character, which is enough for '>' but not
  // for "<div>".
  auto repeated = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* name;
    const char* type;
    std::string body;
  };
  // The text stands after the last opening mark, so finding it shows that it was not lost with the
  // nesting. The divs are never closed, and their body has 500,000 characters before the text.
  const Case cases[] = {
      {"5,000 quotes", chat::kPostMarkdown, std::string(5000, '>') + " 底层"},
      {"100,000 quotes", chat::kPostMarkdown, std::string(100000, '>') + " 底层"},
      {"100,000 divs", chat::kPostHtml, repeated("<div>", 100000) + "底层"},
  };
  openChat(kPeerId, proto::CT_P2P);
  for (const Case& c : cases) {
    auto m = message("m1", "left", kPeerId, "王五");
    m.contentType = proto::CONTENT_TYPE_POST;
    m.content.set_postid("42");
    m.content.set_posttitle("深");
    m.content.set_postcontenttype(c.type);
    m.content.set_postcontent(c.body);
    auto* r = row(m);
    ASSERT_NE(r, nullptr) << c.name;
    // A long body is parsed on the worker and shows when its document is back.
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return uitest::findLabel(*r, "底层") != nullptr; }))
        << c.name;
    clear();
  }
}

}  // namespace
