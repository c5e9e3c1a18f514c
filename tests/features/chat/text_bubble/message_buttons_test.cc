/*
 * Checks a message's buttons from their JSON to the effect of a press. The plain tests cover
 * decoding, the limits on lines and buttons, and the reading of colours. The fixture tests build a
 * row from kButtons or a bad list, press its buttons through lines(), and run the loop until a
 * launch, toast or report shows up. Each press is asynchronous, so a result is waited for, while
 * an absence is checked after the loop is drained. The last test compares label colours with the
 * palette.
 */
#include "features/chat/views/message_buttons.h"

#include <gtkmm/button.h>

#include "core/async/launch.h"
#include "core/proto/common.pb.h"
#include "core/proto/message_call.pb.h"
#include "features/chat/button_report.h"
#include "features/chat/views/text_bubble_style.h"
#include "tests/features/chat/text_bubble/bubble_test_env.h"
#include "ui/theme/palette.h"

namespace {

using bubbletest::BubbleTest;
using bubbletest::textMessage;

// The same path sets the service's answer and counts the reports that reached it.
constexpr char kReportPath[] = "v1/msg/button-report";

// The number 5 and the bare text are there to be skipped. What remains is lines()[0][0] for the
// link, lines()[1][0] for the copy and lines()[1][1] for the report, and the tests below press by
// these positions.
const nlohmann::json kButtons = nlohmann::json::parse(R"([
  {"text": "官网", "actionType": 1, "url": "https://ab.cn/home"},
  [{"text": "复制口令", "actionType": 2, "value": "KOU-LING"}, 5,
   {"text": "签到", "actionType": 3, "value": "sign-in"}],
  "bare text"
])");

std::vector<std::vector<std::string>> labels(const chat::MessageButtonsRow& row) {
  std::vector<std::vector<std::string>> out;
  for (const auto& line : row.lines()) {
    out.emplace_back();
    for (Gtk::Button* b : line) out.back().push_back(b->get_label());
  }
  return out;
}

// The empty text and "[1" do not parse, while the others parse as something that is not an array.
// Both kinds must end as an empty array and not as an exception.
TEST(MessageButtonList, AnythingButAnArrayDecodesAsNoButtons) {
  for (const char* text : {"", "null", "{}", "\"[]\"", "[1", "7"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(chat::decodeMessageButtons(text), nlohmann::json::array());
  }
  EXPECT_EQ(chat::decodeMessageButtons("[{\"text\":\"a\"}]").size(), 1u);
}

// The first entry is a row of 100,000 buttons, followed by 100,000 single ones, so both limits are
// hit in one list. The row is cut to kMaxButtonsPerLine but still counts as one line, and the
// single button after it becomes lines[1].
TEST(MessageButtonList, AHugeListIsCutToABoundedRow) {
  nlohmann::json buttons = nlohmann::json::array();
  nlohmann::json wide = nlohmann::json::array();
  for (int i = 0; i < 100000; ++i) wide.push_back({{"text", "b"}, {"actionType", 2}});
  buttons.push_back(wide);
  for (int i = 0; i < 100000; ++i) buttons.push_back({{"text", "a"}, {"actionType", 2}});
  const auto lines = chat::buttonLines(buttons);
  ASSERT_EQ(lines.size(), chat::kMaxButtonLines);
  EXPECT_EQ(lines[0].buttons.size(), chat::kMaxButtonsPerLine);
  EXPECT_TRUE(lines[0].row);
  EXPECT_EQ(lines[1].buttons.size(), 1u);
}

// Six digits get the alpha FF, and eight digits begin with their own alpha, so "#80FF0000" is
// 0x80FF0000. Spaces around the text are dropped. "-12345" has six characters but fails on the
// sign, and a JSON number is refused even when its value would be a valid colour.
TEST(StyleColor, HexTextsWithOrWithoutAlpha) {
  struct Case {
    nlohmann::json value;
    std::optional<ui::Argb> expected;
  } cases[] = {
      {"#8B5CF6", 0xFF8B5CF6},   {" 8b5cf6 ", 0xFF8B5CF6},   {"#80FF0000", 0x80FF0000},
      {"##12#3456", std::nullopt},  // only the first "#" goes
      {"#FFF", std::nullopt},    {"#8B5CF6F", std::nullopt}, {"#GGGGGG", std::nullopt},
      {"-12345", std::nullopt},  {"", std::nullopt},         {0xFF8B5CF6, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(chat::parseStyleColor(c.value), c.expected);
  }
}

TEST_F(BubbleTest, ObjectsAreLinesArraysAreRowsAndOtherEntriesAreSkipped) {
  chat::MessageButtonsRow row(*container_, textMessage("选一个", "left"), kButtons);
  EXPECT_EQ(labels(row), (std::vector<std::vector<std::string>>{{"官网"}, {"复制口令", "签到"}}));
  chat::MessageButtonsRow none(*container_, textMessage("无", "left"), nlohmann::json::array());
  EXPECT_TRUE(none.lines().empty());
}

TEST_F(BubbleTest, PressesOpenCopyAndReportTheClickWithTheMessageAndChat) {
  // A group replaces the default bot chat, so the report's chat type and id can be told apart from
  // the sender, which stays "bot-7".
  openChat("g-3", proto::CT_GROUP);
  proto::common::ThinResponse ok;
  ok.mutable_header()->set_code(proto::CS_SUCCESS);
  service_->onBytes("POST", kReportPath, ok.SerializeAsString());
  auto message = textMessage("选一个", "left");
  chat::MessageButtonsRow row(*container_, message, kButtons);

  row.lines()[0][0]->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !launched_.empty(); }));
  EXPECT_EQ(launched_, std::vector<std::string>{"https://ab.cn/home"});

  row.lines()[1][0]->clicked();
  // The toast marks the end of the copy, so the clipboard is read after it.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(clipboardText(), "KOU-LING");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"复制成功"});

  row.lines()[1][1]->clicked();
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return !service_->requestsTo(kReportPath).empty(); }));
  // The request has arrived, but its answer may still be on the way. Draining gives a toast caused
  // by that answer a chance to appear before the count below.
  testsupport::drainLoop();
  proto::ButtonReportRequest sent;
  ASSERT_TRUE(sent.ParseFromString(service_->requestsTo(kReportPath)[0].body));
  EXPECT_EQ(sent.msgid(), "m-1");
  EXPECT_EQ(sent.chattype(), proto::CT_GROUP);
  EXPECT_EQ(sent.chatid(), "g-3");
  EXPECT_EQ(sent.senderid(), "bot-7");
  EXPECT_EQ(sent.value(), "sign-in");
  EXPECT_FALSE(sent.has_header());
  EXPECT_EQ(toastTexts().size(), 1u);  // the answer shows nothing
}

// In order: an unknown action type, a type given as text, a missing url, a url that is a number, a
// value that is a number, and a missing value. All six still become lines; it is the press that
// has no effect.
TEST_F(BubbleTest, ButtonsThatCannotRunDoNothing) {
  const nlohmann::json bad = nlohmann::json::parse(R"([
    {"text": "a", "actionType": 4, "url": "https://ab.cn", "value": "v"},
    {"text": "b", "actionType": "1", "url": "https://ab.cn"},
    {"text": "c", "actionType": 1},
    {"text": "d", "actionType": 1, "url": 7},
    {"text": "e", "actionType": 2, "value": 7},
    {"text": "f", "actionType": 3}
  ])");
  // A known text makes an unwanted copy visible, which an empty clipboard could not do as clearly.
  setClipboard("untouched");
  chat::MessageButtonsRow row(*container_, textMessage("x", "left"), bad);
  ASSERT_EQ(row.lines().size(), 6u);
  for (const auto& line : row.lines()) line[0]->clicked();
  testsupport::drainLoop();
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(clipboardText(), "untouched");
  EXPECT_TRUE(service_->requestsTo(kReportPath).empty());
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(BubbleTest, AReportWithoutAnOpenChatIsNotSentAndAFailedOneIsQuiet) {
  chat::MessageButtonsRow row(*container_, textMessage("x", "left"), kButtons);
  // The chat is closed after the row was built, so this checks that the open chat is looked up at
  // the press and not kept from construction.
  closeChat();
  row.lines()[1][1]->clicked();
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo(kReportPath).empty());

  openChat("bot-7", proto::CT_BOT);
  service_->on("POST", kReportPath, [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", "down"};
  });
  row.lines()[1][1]->clicked();
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return !service_->requestsTo(kReportPath).empty(); }));
  testsupport::drainLoop();
  EXPECT_TRUE(toastTexts().empty());

  // Called directly, a failed report comes back as a response with an error code and a message,
  // not as an exception. The press above receives such a failure and shows no toast.
  const proto::common::ThinResponse failed =
      core::blockOn(chat::reportButtonClick("m", proto::CT_BOT, "bot-7", "s", "v"));
  EXPECT_EQ(failed.header().message(), "网络错误，请稍后重试！");
  EXPECT_NE(failed.header().code(), proto::CS_SUCCESS);
}

TEST_F(BubbleTest, LabelsUseTheCardSurfaceOnOwnTextMessagesAndTheAccentOtherwise) {
  // The rows are put in a shown window so that their styles are resolved before the colours are
  // read.
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  auto own = textMessage("x", "right");
  chat::MessageButtonsRow ownRow(*container_, own, kButtons);
  chat::MessageButtonsRow receivedRow(*container_, textMessage("x", "left"), kButtons);
  box.pack_start(ownRow);
  box.pack_start(receivedRow);
  window.add(box);
  window.show_all();
  testsupport::drainLoop();
  // GDK gives 16 bits a channel, and the shift keeps the upper byte: 0x8B8B becomes 0x8B. The
  // alpha is set to FF rather than read, so the palette colours compared here must be opaque.
  const auto colorOf = [](Gtk::Button* b) {
    const Gdk::RGBA c = b->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    return (static_cast<ui::Argb>(c.get_red_u() >> 8) << 16) |
           (static_cast<ui::Argb>(c.get_green_u() >> 8) << 8) |
           static_cast<ui::Argb>(c.get_blue_u() >> 8) | 0xFF000000u;
  };
  EXPECT_EQ(colorOf(ownRow.lines()[0][0]), ui::palette().surface);
  EXPECT_EQ(colorOf(receivedRow.lines()[0][0]), ui::palette().accent);
}

}  // namespace
