// The items of an agent card: the texts a card is made from and what it shows, the same
// whatever the cuts of a streamed text, and the update rules of a message that changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "features/agent_cards/agent_card_bubble.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"
#include "tests/support/loop.h"

namespace {

using agent_cards::AgentCardBubble;
using namespace cardtest;

// Items as short texts: "T:<text as shown>" or "S:<surface id>".
std::vector<std::string> itemsOf(const AgentCardBubble& card) {
  std::vector<std::string> out;
  for (const auto& item : card.items()) {
    // A set surfaceId is what marks an item as a surface. All other items go through shownText, so
    // the expected texts below have no outer white space even where the message has it.
    out.push_back(item.surfaceId ? "S:" + *item.surfaceId : "T:" + agent_cards::shownText(item));
  }
  return out;
}

std::shared_ptr<AgentCardBubble> cardOf(const std::string& text) {
  auto card = std::make_shared<AgentCardBubble>(text);
  // This starts the parsing, but the items come on a later loop turn. Without the drain that
  // follows, the caller would compare an empty list.
  card->attachAgentSurfaces();
  testsupport::drainLoop();
  return card;
}

struct ItemsCase {
  const char* name;
  std::string text;
  std::vector<std::string> items;
};

std::vector<ItemsCase> itemsCases() {
  // Two rows show how text is joined. A second create of "s1" adds no item, so "A " and "B" become
  // one text "A B". After a delete, "B" is still open and takes " C", while "A", already closed by
  // the surface, stays an item of its own.
  return {
      {"plain text", "  Hello world \n", {"T:Hello world"}},
      {"text, surface, text", "Hello" + fenced(createSurface("s1")) + "World",
       {"T:Hello", "S:s1", "T:World"}},
      {"surface first", createSurface("s1") + " World", {"S:s1", "T:World"}},
      {"markers only", "<a2ui_message>" + fenced(createSurface("s1")) + "</a2ui_message>",
       {"S:s1"}},
      {"same surface twice", createSurface("s1") + "A " + createSurface("s1") + "B",
       {"S:s1", "T:A B"}},
      {"components before create", "Hi " + textComponents("s2", "x") + " after",
       {"T:Hi", "S:s2", "T:after"}},
      {"delete keeps the open text", "A" + createSurface("s1") + "B" + deleteSurface("s1") + " C",
       {"T:A", "T:B C"}},
      {"Markdown lines keep their breaks", "# 标题\n\n- 一\n- 二\n", {"T:# 标题\n\n- 一\n- 二"}},
      {"white space never opens an item", createSurface("a") + "\n\n" + createSurface("b"),
       {"S:a", "S:b"}},
      {"invalid message leaves nothing", R"({"version":"v0.9","createSurface":{}})", {}},
      {"two surfaces", createSurface("a") + textComponents("a", "1") + "中间" + createSurface("b"),
       {"S:a", "T:中间", "S:b"}},
  };
}

TEST(CardItems, TextsGiveTheirItems) {
  for (const auto& c : itemsCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itemsOf(*cardOf(c.text)), c.items);
  }
}

TEST(CardItems, AStreamedTextGivesTheItemsOfTheWhole) {
  for (const auto& c : itemsCases()) {
    // Cuts are byte offsets, so they also fall inside JSON, fences, markers and the multi-byte
    // characters of the Chinese rows. Cut 0 starts with an empty card; the last cut feeds
    // everything first, and the update then adds nothing.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
      auto card = cardOf(c.text.substr(0, cut));
      card->onAgentMessageUpdated(c.text);
      testsupport::drainLoop();
      EXPECT_EQ(itemsOf(*card), c.items);
    }
  }
}

TEST(CardItems, StreamedWordsKeepTheirSpaces) {
  auto card = cardOf("Hel");
  // Each update carries the whole text so far, not just the new part. Two arrive here with no loop
  // turn between them, and neither may be lost or counted twice.
  card->onAgentMessageUpdated("Hello");
  card->onAgentMessageUpdated("Hello world");
  testsupport::drainLoop();
  EXPECT_EQ(itemsOf(*card), (std::vector<std::string>{"T:Hello world"}));
  // The stored text is checked besides the shown one, so a space between streamed words has to be
  // kept in the item itself.
  EXPECT_EQ(*card->items()[0].text, "Hello world");
}

TEST(CardItems, UpdatesThatDoNotExtendTheTextAreIgnored) {
  auto card = cardOf("Hello world");
  // One text is shorter, one is equal and one starts differently. None of them has the current
  // text as its beginning with more after it, so both the items and the fed text must stay.
  for (const char* text : {"Hello", "Hello world", "Goodbye world, and more"}) {
    card->onAgentMessageUpdated(text);
    testsupport::drainLoop();
    EXPECT_EQ(itemsOf(*card), (std::vector<std::string>{"T:Hello world"})) << text;
  }
  EXPECT_EQ(card->fedText(), "Hello world");
}

TEST(CardItems, TextIsParsedAfterSetUpAndNothingAfterRelease) {
  auto card = std::make_shared<AgentCardBubble>("Hi");
  card->attachAgentSurfaces();
  EXPECT_TRUE(card->items().empty());  // the stream delivers on a later loop turn
  int changes = 0;
  auto sub = card->listen([&](const agent_cards::CardChange&) { ++changes; });
  card->onAgentMessageUpdated("Hi there");
  // Release comes while the first text and its extension are both still undelivered, so draining
  // the loop must neither fill the items nor call the listener.
  card->release();
  testsupport::drainLoop();
  EXPECT_TRUE(card->items().empty());
  EXPECT_EQ(changes, 0);
}

TEST(CardItems, LogHookWritesTaggedLines) {
  std::vector<std::string> lines;
  auto previous = core::setAppLogSink([&](std::string_view l) { lines.emplace_back(l); });
  auto card = cardOf(textComponents("nope", "x") + deleteSurface("zz"));
  // The sink refers to the local vector, so the old one is put back before the vector goes out of
  // scope. cardOf has drained the loop by then, so the lines of this card are already written.
  core::setAppLogSink(previous);
  bool found = false;
  // The text holds a second message that cannot be applied, so other lines may be logged as well;
  // the search asks for one exact line among them.
  for (const auto& l : lines) found |= l == "[A2UI-WARNING] deleteSurface for unknown surface zz";
  EXPECT_TRUE(found);
}

}  // namespace
