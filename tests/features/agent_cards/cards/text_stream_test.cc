// The text-stream parser: what it makes of message texts, and that the cuts between the
// pieces of a text do not change what comes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/a2ui/surface_controller.h"
#include "features/agent_cards/a2ui/text_stream.h"
#include "features/agent_cards/agent_catalog.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"
#include "tests/support/demo_data.h"

namespace {

using a2ui::StreamEvent;
using a2ui::TextStreamParser;

// Events as short texts: "T:<text>", "M:<kind>:<surface>", "E".
std::vector<std::string> summary(const std::vector<StreamEvent>& events) {
  // The result is compared with literal lists, so the order of events is kept and only directly
  // neighbouring texts merge; a message or an error between two texts keeps them as separate
  // entries.
  std::vector<std::string> out;
  for (const auto& e : events) {
    switch (e.kind) {
      case StreamEvent::Kind::text:
        // Neighbouring texts join: how text is cut into events does not matter.
        if (!out.empty() && out.back().rfind("T:", 0) == 0) {
          // The "T:" is written only when an entry starts, so the events "Hel" and "lo" become
          // "T:Hello".
          out.back() += e.text;
        } else {
          out.push_back("T:" + e.text);
        }
        break;
      case StreamEvent::Kind::message:
        out.push_back(std::string("M:") + a2ui::kindName(e.message.kind) + ":" +
                      e.message.surfaceId);
        break;
      case StreamEvent::Kind::error:
        // The error's text is left out: a case states that an error came at this place, not how it
        // is worded.
        out.push_back("E");
        break;
    }
  }
  return out;
}

// Feeds a fresh parser once and returns just what that call gave. Nothing flushes the parser
// afterwards, so text it still holds back would be absent from the result.
std::vector<StreamEvent> parseWhole(const std::string& text) {
  TextStreamParser p;
  return p.add(text);
}

// `events` is written in the form summary() returns; `name` only labels failures.
struct StreamCase {
  const char* name;
  std::string text;
  std::vector<std::string> events;
};

// Shared by the three tests below, which feed the same texts whole, in two pieces and byte by
// byte. An entry must therefore give all its events without any end-of-input call. In the array
// case the element 1 gives no event, while the messages on either side of it still come out.
std::vector<StreamCase> streamCases() {
  using namespace cardtest;
  return {
      {"plain", "Hello world", {"T:Hello world"}},
      {"fenced between texts", "Hello\n" + fenced(createSurface("s1")) + "\nWorld",
       {"T:Hello\n", "M:createSurface:s1", "T:\nWorld"}},
      {"bare object first", createSurface("s1") + " World", {"M:createSurface:s1", "T: World"}},
      {"markers", "<a2ui_message>" + fenced(createSurface("s1")) + "</a2ui_message>",
       {"M:createSurface:s1"}},
      {"object after text in one piece", "Hi " + createSurface("s1"),
       {"T:Hi ", "M:createSurface:s1"}},
      {"white space between messages dropped", createSurface("a") + "\n\n " + createSurface("b"),
       {"M:createSurface:a", "M:createSurface:b"}},
      {"brace that is not JSON", "a { b } c", {"T:a { b } c"}},
      {"object that does not decode", "x {\"a\":} y", {"T:x {\"a\":} y"}},
      {"object without message keys", "{\"type\":\"card\"}", {"T:{\"type\":\"card\"}"}},
      {"invalid message", R"({"version":"v0.8","createSurface":{"surfaceId":"s"}})", {"E"}},
      {"array of messages", fenced("[" + createSurface("a") + ",1," + deleteSurface("a") + "]"),
       {"M:createSurface:a", "M:deleteSurface:a"}},
      {"code block stays text", "```python\nprint(1)\n```", {"T:```python\nprint(1)\n```"}},
      {"braces inside strings", R"({"version":"v0.9","deleteSurface":{"surfaceId":"}{\"x"}})",
       {"M:deleteSurface:}{\"x"}},
  };
}

TEST(TextStream, TextsGiveTheirEvents) {
  for (const auto& c : streamCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(parseWhole(c.text)), c.events);
  }
}

TEST(TextStream, EveryCutGivesTheEventsOfTheWhole) {
  for (const auto& c : streamCases()) {
    // The bounds are inclusive, so an empty first piece (cut 0) and an empty second piece (cut at
    // the size) are tried too.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
      TextStreamParser p;
      auto events = p.add(c.text.substr(0, cut));
      // The same parser takes the second piece, since what it held back from the first must carry
      // over.
      auto rest = p.add(c.text.substr(cut));
      events.insert(events.end(), rest.begin(), rest.end());
      // Summarised only after both lists are joined: "Hello world" cut at 5 may come as two text
      // events, and these merge into one entry only when they stand in the same list.
      EXPECT_EQ(summary(events), c.events);
    }
  }
}

TEST(TextStream, ByteByByteGivesTheEventsOfTheWhole) {
  for (const auto& c : streamCases()) {
    SCOPED_TRACE(c.name);
    TextStreamParser p;
    std::vector<StreamEvent> events;
    for (char ch : c.text) {
      // Markers of several characters, such as a fence's three backticks, are here spread over as
      // many calls.
      auto more = p.add(std::string(1, ch));
      events.insert(events.end(), more.begin(), more.end());
    }
    EXPECT_EQ(summary(events), c.events);
  }
}

// `pending` is the tail the parser holds back after the call, and `events` is what it has already
// let go. "Hello ``" gives out "Hello " and keeps the two backticks, which a third could turn into
// a fence. In "a { b" the brace can no longer open a JSON object, so nothing waits. In the last
// case the object is complete but its fence is still open, so all of it waits.
TEST(TextStream, WhatMayStillChangeMeaningWaits) {
  struct Case {
    std::string text;
    std::string pending;
    std::vector<std::string> events;
  } cases[] = {
      {"Hello {\"version\":", "{\"version\":", {"T:Hello "}},
      {"Hello `", "`", {"T:Hello "}},
      {"Hello ``", "``", {"T:Hello "}},
      {"Hello <a2ui_mes", "<a2ui_mes", {"T:Hello "}},
      {"a { b", "", {"T:a { b"}},
      {"```json\n{\"a\":1}", "```json\n{\"a\":1}", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextStreamParser p;
    EXPECT_EQ(summary(p.add(c.text)), c.events);
    // Read after add(), as it describes the state which that call left behind.
    EXPECT_EQ(p.pending(), c.pending);
  }
}

TEST(TextStream, NestingPastTheLimitIsText) {
  // An object nested deeper than the limit can never become a message: its brace is text
  // at once, and nothing of it is decoded as a message.
  std::string deep = "x";
  // With the 100 closing braces added below, the text after "x" is well-formed JSON, so its depth
  // alone keeps it from being read as a message.
  for (int i = 0; i < 100; ++i) deep += "{\"version\":";
  deep += "1";
  deep += std::string(100, '}');
  TextStreamParser p;
  const auto events = p.add(deep);
  // Stops the test here if the list is empty, because events[0] is read next.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, StreamEvent::Kind::text);
  // rfind with position 0 is a prefix test. The prefix runs into the second brace, so the first
  // event must hold more than the "x" and the outer brace.
  EXPECT_EQ(events[0].text.rfind("x{\"version\":{", 0), 0u);
  for (const auto& e : events) EXPECT_NE(e.kind, StreamEvent::Kind::message);
  EXPECT_EQ(p.pending(), "");
}

TEST(TextStream, AnObjectInManyPiecesIsReadOnce) {
  // A large object streamed in small pieces: the pending object is not read again from its
  // start with each piece (that would be quadratic and this test would take minutes).
  std::string big = R"({"version":"v0.9","updateDataModel":{"surfaceId":"s","path":"/t","value":")";
  big += std::string(400000, 'x') + "\"}}";
  TextStreamParser p;
  std::vector<StreamEvent> events;
  // About 57,000 pieces; rereading some 200,000 bytes on average for each would come to over ten
  // billion bytes. substr shortens the last piece by itself.
  for (std::size_t i = 0; i < big.size(); i += 7) {
    auto more = p.add(big.substr(i, 7));
    events.insert(events.end(), more.begin(), more.end());
  }
  // Exactly one entry: no piece of the unfinished object may leak out as text before the message
  // is complete.
  EXPECT_EQ(summary(events), (std::vector<std::string>{"M:updateDataModel:s"}));
}

TEST(TextStream, TheDemoCardsAreAllMessagesTheAppCatalogTakes) {
  // What `make run` shows: a card whose JSON does not decode would show as raw text.
  std::vector<std::string> warnings;
  // Collects what is logged at warning level or above, so that complaints logged while a card is
  // handled can fail the test.
  a2ui::setLogHook([&](a2ui::LogLevel level, const std::string& text) {
    if (level >= a2ui::LogLevel::warning) warnings.push_back(text);
  });
  const auto texts = standin::agentDemoCardTexts();
  ASSERT_FALSE(texts.empty());
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    // A new controller and parser for each text, so no surface or held-back input passes from one
    // card to the next.
    a2ui::SurfaceController controller({agent_cards::buildAgentCatalog()});
    TextStreamParser p;
    for (const auto& e : p.add(text)) {
      EXPECT_NE(e.kind, StreamEvent::Kind::error) << e.text;
      if (e.kind == StreamEvent::Kind::text) {
        // The key "version" in a text event means that a message's JSON came through as plain
        // text.
        EXPECT_EQ(e.text.find("\"version\""), std::string::npos);
      }
      if (e.kind == StreamEvent::Kind::message) controller.handleMessage(e.message);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{});
    // EXPECT_EQ does not end the test, so without this one card's warnings would be reported again
    // for each later card.
    warnings.clear();
  }
  // The hook refers to the local `warnings`, so it is replaced before that vector goes out of
  // scope.
  a2ui::setLogHook({});
}

}  // namespace
