// The agent card bubble on screen: built through the message content table, following its
// message as it streams, surfaces updated in place and bound to their data, the theme
// colours a surface may set, the card kept while its row is rebuilt and released with its
// chat, and snapshots of a card in both brightnesses.
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/agent_cards/agent_card_store.h"
#include "features/agent_cards/install.h"
#include "features/agent_cards/views/a2ui_message_bubble.h"
#include "features/agent_cards/views/a2ui_surface_view.h"
#include "features/agent_cards/views/agent_card_item_view.h"
#include "features/agent_cards/views/agent_card_theme.h"
#include "features/chat/message_list.h"
#include "features/chat/views/message_content.h"
#include "features/conversations/current_chat.h"
#include "tests/app/app_test_env.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/lists/lazy_list.h"

namespace {

using agent_cards::A2uiMessageBubble;
using nlohmann::json;
using namespace cardtest;

// list() is tied to this chat id whichever chat is open, so a test may open another chat and still
// reach these messages.
constexpr char kBotChat[] = "b1";

// The value is raw JSON: a string must bring its own quotes, as in "\"天气\"", while arrays and
// objects are passed as they are.
std::string dataUpdate(const std::string& id, const std::string& path, const std::string& value) {
  return R"({"version":"v0.9","updateDataModel":{"surfaceId":")" + id + R"(","path":")" + path +
         R"(","value":)" + value + "}}";
}

class CardViewTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The skip returns from here before anything is built, and TearDown repeats the same check so
    // that it does not take down a base fixture that was never set up.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    container_ = std::make_unique<core::Container>();
    window_ = std::make_unique<uitest::TestWindow>(520, 640);
    openChat(kBotChat);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // The bubbles refer to the container, so the window that holds them goes first. The drain then
    // lets waiting callbacks run while the container still exists.
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    // The palette outlives a single test, and the snapshot test ends in the dark one, so light is
    // restored for whichever test runs next.
    ui::applyPalette(ui::ChatThemeMode::light);
    AppTest::TearDown();
  }

  void openChat(const std::string& chatId) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = proto::CT_BOT;
    container_->get(conversations::currentChatProvider)->setState(row);
  }

  chat::MessageListNotifier& list() {
    return *container_->get(chat::messageListProvider, kBotChat);
  }

  // The returned copy keeps the text as first added. Later stream chunks go to the list by message
  // id and do not change it.
  core::MessageItem addCard(const std::string& msgId, const std::string& text) {
    core::MessageItem m;
    m.msgId = msgId;
    m.contentType = proto::CONTENT_TYPE_A2UI;
    m.position = "left";
    m.senderType = proto::SENDER_TYPE_BOT;
    m.sequence = list().lastSequence() + 1;  // no gap: the list takes it at once
    m.content.set_text(text);
    list().addMessage(m);
    return m;
  }

  A2uiMessageBubble* show(const core::MessageItem& m) {
    // The bubble is managed, so its parent owns it. The next setContent replaces it, and a pointer
    // from an earlier show() must not be used after that.
    auto* bubble = Gtk::make_managed<A2uiMessageBubble>(*container_, m);
    window_->setContent(*bubble);
    // The drain comes first so that the card has its items. Settling comes before any labels are
    // read, because labelTexts counts a label only once it is mapped.
    testsupport::drainLoop();
    uitest::settle();
    return bubble;
  }

  static std::vector<std::string> labelTexts(Gtk::Widget& root) {
    std::vector<std::string> out;
    // The callback never accepts a widget, so the search walks the whole tree, and the texts come
    // out in the order of that walk.
    uitest::findWidget(root, [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_mapped() && !l->get_text().empty()) {
        out.push_back(l->get_text());
      }
      return false;
    });
    return out;
  }

  // Declared before the window, so that members destroyed in reverse order also take the window
  // down first.
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
};

TEST_F(CardViewTest, ContentTableBuildsTheCard) {
  agent_cards::install();
  EXPECT_TRUE(chat::hasContentView(proto::CONTENT_TYPE_A2UI));
  const auto m = addCard("m1", "你好" + createSurface("s1") + textComponents("s1", "面板"));
  // Here the bubble comes from the content table, chosen by content type; the other tests make it
  // directly through show() and so do not depend on install().
  Gtk::Widget* w = chat::buildMessageContent(*container_, m);
  auto* bubble = dynamic_cast<A2uiMessageBubble*>(w);
  ASSERT_NE(bubble, nullptr);
  window_->setContent(*w);
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(labelTexts(*bubble), (std::vector<std::string>{"你好", "面板"}));
}

TEST_F(CardViewTest, StreamedPiecesGrowTheCardAndRedrawOnlyTheLastBlock) {
  const auto m = addCard("m1", "第一段\n\n第二");
  auto* bubble = show(m);
  auto views = bubble->itemViews();
  ASSERT_EQ(views.size(), 1u);
  // One text item holds two Markdown blocks, "第一段" and the unfinished "第二", which makes two
  // segments.
  const int builtBefore = views[0]->segmentsBuilt();
  EXPECT_EQ(builtBefore, 2);
  // A chunk holds only the new part: "第二" and "段 继续" become "第二段 继续". Just that block is built
  // again, so the count goes from 2 to 3.
  list().applyStreamChunk("m1", "段 继续");
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(views[0]->segmentsBuilt(), builtBefore + 1);  // the first block stays
  EXPECT_EQ(labelTexts(*bubble), (std::vector<std::string>{"第一段", "第二段 继续"}));
  list().applyStreamChunk("m1", createSurface("s1") + textComponents("s1", "卡片") + "尾");
  testsupport::drainLoop();
  uitest::settle();
  // The surface closes the first text, so "尾" opens a new item after it: text, surface, text.
  EXPECT_EQ(bubble->itemViews().size(), 3u);
  EXPECT_EQ(labelTexts(*bubble), (std::vector<std::string>{"第一段", "第二段 继续", "卡片", "尾"}));
}

TEST_F(CardViewTest, SurfacesUpdateInPlaceAndFollowTheirData) {
  // The title is bound by an absolute path and the template entry by a relative one. "name" is
  // read inside each element of /items, so the second entry shows /items/1/name.
  const std::string components =
      R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[)"
      R"({"id":"root","component":"Column","children":["title","list"]},)"
      R"({"id":"title","component":"Text","text":{"path":"/title"},"variant":"h2"},)"
      R"({"id":"list","component":"List","children":{"componentId":"item","path":"/items"}},)"
      R"({"id":"item","component":"Text","text":{"path":"name"}}]}})";
  const auto m = addCard("m1", createSurface("s") + components + dataUpdate("s", "/title", "\"天气\"") +
                                   dataUpdate("s", "/items", R"([{"name":"北京"},{"name":"上海"}])"));
  auto* bubble = show(m);
  EXPECT_EQ(labelTexts(*bubble), (std::vector<std::string>{"天气", "北京", "上海"}));
  // The pointer is kept for its identity. Finding the same label under the new text later shows
  // that it was changed in place and not replaced by an equal one.
  auto* title = static_cast<Gtk::Label*>(uitest::findLabel(*bubble, "天气"));
  ASSERT_NE(title, nullptr);
  auto* surface = bubble->itemViews()[0]->surfaceView();
  const int built = surface->builtWidgets();
  // A data change touches the bound label only; a template grows by its new element.
  list().applyStreamChunk("m1", dataUpdate("s", "/title", "\"明日天气\"") +
                                    dataUpdate("s", "/items/-", R"({"name":"广州"})"));
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(labelTexts(*bubble), (std::vector<std::string>{"明日天气", "北京", "上海", "广州"}));
  EXPECT_EQ(uitest::findLabel(*bubble, "明日天气"), title);
  // The one new widget is the text for "广州", the third element. The title change builds nothing.
  EXPECT_EQ(surface->builtWidgets(), built + 1);
  // New components for the same ids keep their widgets.
  list().applyStreamChunk("m1", components);
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(uitest::findLabel(*bubble, "明日天气"), title);
  // The data was not sent again, so the title and the three entries must also survive the repeated
  // components without a new build.
  EXPECT_EQ(surface->builtWidgets(), built + 1);
}

TEST_F(CardViewTest, LongTemplateListsBuildOnlyTheEntriesInView) {
  const std::string components =
      R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[)"
      R"({"id":"root","component":"Column","children":["list"]},)"
      R"({"id":"list","component":"List","children":{"componentId":"item","path":"/items"}},)"
      R"({"id":"item","component":"Text","text":{"path":"name"}}]}})";
  auto items = json::array();
  // The nested braces make each element an object with the key "name", the path the entry template
  // reads.
  for (int i = 0; i < 10000; ++i) items.push_back({{"name", "条目 " + std::to_string(i)}});
  const auto m = addCard("m1", createSurface("s") + components + dataUpdate("s", "/items", items.dump()));
  auto* bubble = show(m);
  auto* surface = bubble->itemViews()[0]->surfaceView();
  auto* lazy = dynamic_cast<ui::LazyList*>(
      uitest::findWidget(*bubble, [](Gtk::Widget& w) { return dynamic_cast<ui::LazyList*>(&w); }));
  ASSERT_NE(lazy, nullptr);
  // The height is measured on the parent, since the lazy list itself stands for all 10000 entries
  // while its parent is the part given space in the card.
  auto* scroller = lazy->get_parent();
  ASSERT_NE(scroller, nullptr);
  // The list scrolls inside the card and holds widgets only around what it shows.
  EXPECT_LE(scroller->get_allocated_height(), 420);
  // The lower bound matters too: a list squeezed to almost no height would pass the upper limit
  // while showing next to nothing.
  EXPECT_GT(scroller->get_allocated_height(), 100);
  EXPECT_NE(uitest::findLabel(*bubble, "条目 0"), nullptr);
  EXPECT_EQ(uitest::findLabel(*bubble, "条目 9999"), nullptr);
  EXPECT_LT(surface->builtWidgets(), 200);
  const int shownBefore = static_cast<int>(labelTexts(*bubble).size());
  EXPECT_LT(shownBefore, 100);

  // Going to the end must build the last entry and also drop the first. Otherwise the number of
  // labels would grow with scrolling and the limit of 100 would hold only at the start.
  lazy->scrollToOffset(lazy->maxExtent());
  uitest::settle();
  EXPECT_NE(uitest::findLabel(*bubble, "条目 9999"), nullptr);
  EXPECT_EQ(uitest::findLabel(*bubble, "条目 0"), nullptr);
  EXPECT_LT(static_cast<int>(labelTexts(*bubble).size()), 100);

  // A data change reaches the entry bound to it; an appended entry joins the end.
  const int updates = surface->boundUpdates();
  // The list still stands at its end, so entry 9999 has a label that can take the new text without
  // a scroll.
  list().applyStreamChunk("m1", dataUpdate("s", "/items/9999/name", "\"最后一条\""));
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_NE(uitest::findLabel(*bubble, "最后一条"), nullptr);
  EXPECT_LE(surface->boundUpdates() - updates, 2);  // the label, and the list's count check
  list().applyStreamChunk("m1", dataUpdate("s", "/items/-", R"({"name":"新条目"})"));
  testsupport::drainLoop();
  // The new entry lies past the old end, so the extent is read again after the update and the list
  // scrolled once more before the label is looked up.
  lazy->scrollToOffset(lazy->maxExtent());
  uitest::settle();
  EXPECT_NE(uitest::findLabel(*bubble, "新条目"), nullptr);

  // A replaced array starts the list over.
  list().applyStreamChunk("m1", dataUpdate("s", "/items", R"([{"name":"甲"},{"name":"乙"}])"));
  testsupport::drainLoop();
  uitest::settle();
  auto texts = labelTexts(*bubble);
  // The order of the widgets in the tree need not be the order on screen, so the texts are sorted
  // by bytes, which puts "乙" before "甲". The positions below check the real order.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"乙", "甲"}));
  auto* first = uitest::findLabel(*bubble, "甲");
  auto* second = uitest::findLabel(*bubble, "乙");
  ASSERT_TRUE(first && second);
  int firstY = 0, secondY = 0, x = 0;
  // Both origins are brought into the coordinates of the bubble, since positions within different
  // parents could not be compared. Only the heights matter; x is overwritten.
  first->translate_coordinates(*bubble, 0, 0, x, firstY);
  second->translate_coordinates(*bubble, 0, 0, x, secondY);
  EXPECT_LT(firstY, secondY);
  EXPECT_LT(scroller->get_allocated_height(), 100);  // a short list takes its own height
}

TEST_F(CardViewTest, CyclesAndUnknownTypesDrawNothing) {
  // The Row "b" names its own ancestor "a" as a child. Drawing must stop at that second "a", so
  // "内层" appears once and the test ends. The Divider has no label, and the unknown "Slider" adds
  // none, so neither shows up in the texts.
  const std::string components =
      R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":[)"
      R"({"id":"root","component":"Column","children":["a","x","odd"]},)"
      R"({"id":"a","component":"Card","child":"b"},)"
      R"({"id":"b","component":"Row","children":["t","a"]},)"
      R"({"id":"t","component":"Text","text":"内层"},)"
      R"({"id":"odd","component":"Slider"},)"
      R"({"id":"x","component":"Divider"}]}})";
  auto* bubble = show(addCard("m1", createSurface("s") + components));
  EXPECT_EQ(labelTexts(*bubble), (std::vector<std::string>{"内层"}));
  // Nesting past the limit stops drawing there: a text 40 columns down is not shown, one
  // 20 down is.
  auto chain = [](const std::string& surface, int depth) {
    // With depth 3 this gives the Columns root, c1 and c2 and the Text c3, so the text has exactly
    // depth Columns above it.
    std::string list = R"({"id":"root","component":"Column","children":["c1"]})";
    for (int i = 1; i < depth; ++i) {
      list += R"(,{"id":"c)" + std::to_string(i) + R"(","component":"Column","children":["c)" +
              std::to_string(i + 1) + R"("]})";
    }
    list += R"(,{"id":"c)" + std::to_string(depth) + R"(","component":"Text","text":"深处"})";
    return createSurface(surface) + R"({"version":"v0.9","updateComponents":{"surfaceId":")" +
           surface + R"(","components":[)" + list + "]}}";
  };
  // Each chain has its own message id, because cards are kept by that id and a repeated one would
  // bring back the earlier card.
  EXPECT_TRUE(labelTexts(*show(addCard("deep", chain("d", 40)))).empty());
  EXPECT_EQ(labelTexts(*show(addCard("shallow", chain("e", 20)))),
            (std::vector<std::string>{"深处"}));
}

TEST_F(CardViewTest, ThemeColours) {
  // An empty primary means the value is refused and the base colour stays. Six digits are made
  // opaque, so "FF5722" gives 0xFFFF5722; eight digits start with the alpha, so "80FF5722" keeps
  // 0x80. One leading "#" and outer spaces are accepted, while two "#", five digits, a colour name
  // or a number are not.
  struct Case {
    json value;
    std::optional<ui::Argb> primary;
  } cases[] = {
      {"#FF5722", 0xFFFF5722}, {"FF5722", 0xFFFF5722}, {"80FF5722", 0x80FF5722},
      {"red", std::nullopt},   {" #FF5722 ", 0xFFFF5722}, {"##FF5722", std::nullopt},
      {"#FF572", std::nullopt}, {12, std::nullopt},
  };
  for (bool dark : {false, true}) {
    const auto base = agent_cards::baseSurfaceScheme(dark);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.value.dump());
      const auto s = agent_cards::surfaceScheme(json{{"primaryColor", c.value}}, dark);
      EXPECT_EQ(s.primary, c.primary.value_or(base.primary));
      // A theme that sets only the primary colour must leave the others at their base, also when
      // its value is refused.
      EXPECT_EQ(s.secondary, base.secondary);
    }
  }
  const auto all = agent_cards::surfaceScheme(
      json{{"primaryColor", "#FF0000"}, {"accentColor", "80FF0000"},
           {"backgroundColor", "#FFFFFF"}, {"textColor", "#000000"}},
      false);
  // The four theme keys fill the first four fields in the order written above, and the accent
  // colour keeps its own alpha of 80.
  EXPECT_EQ(all, (agent_cards::SurfaceScheme{0xFFFF0000, 0x80FF0000, 0xFFFFFFFF, 0xFF000000, true}));
  // A surface without a theme hands over null, which has to give the base colours and not an
  // error.
  EXPECT_EQ(agent_cards::surfaceScheme(nullptr, true), agent_cards::baseSurfaceScheme(true));
}

TEST_F(CardViewTest, CardSurvivesItsRowAndIsReleasedWithItsChat) {
  const auto m = addCard("m1", createSurface("s") + textComponents("s", "保留"));
  auto* first = show(m);
  // The card is held here on its own, because the bubble it came from is gone after the next
  // setContent while the card is still checked.
  auto card = first->card();
  auto store = container_->get(agent_cards::agentCardStoreProvider);
  EXPECT_EQ(store->find("m1"), card);
  // The row is destroyed and built again: the same card, with its surface.
  window_->setContent(*Gtk::make_managed<Gtk::Label>("x"));
  auto* second = show(m);
  EXPECT_EQ(second->card(), card);
  EXPECT_EQ(labelTexts(*second), (std::vector<std::string>{"保留"}));
  // Leaving the list releases it.
  list().removeMessage("m1");
  // The local handle keeps the object alive, so its state can still be asked after the store has
  // dropped it.
  EXPECT_TRUE(card->released());
  EXPECT_EQ(store->find("m1"), nullptr);
  // Another chat releases every card; back in the chat the card is built again from its text.
  const auto m2 = addCard("m2", "再见");
  auto card2 = show(m2)->card();
  // No loop turn lies between the change of chat and the checks, so the release has to happen
  // within the change itself.
  openChat("other");
  EXPECT_TRUE(card2->released());
  EXPECT_EQ(store->size(), 0u);
  openChat(kBotChat);
  auto* again = show(m2);
  // A released card takes no more text, so coming back must make a new one and not revive the old.
  EXPECT_NE(again->card(), card2);
  EXPECT_EQ(labelTexts(*again), (std::vector<std::string>{"再见"}));
}

TEST_F(CardViewTest, NoOpenChatDrawsAnEmptyBox) {
  const auto m = addCard("m1", "看不见");
  // The message is in the list and has text, so an empty box can only come from the missing
  // current chat.
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  auto* bubble = show(m);
  EXPECT_EQ(bubble->card(), nullptr);
  EXPECT_TRUE(labelTexts(*bubble).empty());
}

TEST_F(CardViewTest, Snapshots) {
  const std::string components =
      R"({"version":"v0.9","updateComponents":{"surfaceId":"w","components":[)"
      R"({"id":"root","component":"Card","child":"col"},)"
      R"({"id":"col","component":"Column","children":["head","div","rows"]},)"
      R"({"id":"head","component":"Row","children":["icon","title"],"align":"center"},)"
      R"({"id":"icon","component":"Icon","name":"info"},)"
      R"({"id":"title","component":"Text","text":"今日天气","variant":"h3"},)"
      R"({"id":"div","component":"Divider"},)"
      R"({"id":"rows","component":"List","children":{"componentId":"r","path":"/days"}},)"
      R"({"id":"r","component":"Text","text":{"path":"t"}}]}})";
  // The components and data both address surface "w", which already has its item, so they add
  // none. Heading text, surface and closing text make the three items expected below.
  const std::string text =
      "## 天气卡片\n\n下面是**北京**的天气：\n" +
      fenced(createSurface("w", R"({"primaryColor":"#FF5722"})")) + components +
      dataUpdate("w", "/days", R"([{"t":"周一 晴 12°C"},{"t":"周二 多云 9°C"}])") +
      "\n\n祝你愉快！\n\n```cpp\nint main() {}\n```";
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    // Each mode has its own message id. With a shared one, the second round would get the card
    // kept from the first instead of building a new one.
    auto* bubble = show(addCard(mode == ui::ChatThemeMode::dark ? "dark" : "light", text));
    EXPECT_EQ(bubble->itemViews().size(), 3u);
    const bool dark = mode == ui::ChatThemeMode::dark;
    uitest::writeSnapshot(*bubble, dark ? "agent_cards/card_dark" : "agent_cards/card_light",
                          dark ? 0xFF111827 : 0xFFF3F4F6);
  }
}

}  // namespace
