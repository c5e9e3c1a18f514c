// What a send puts on the wire and into the list before the answer.
#include <nlohmann/json.hpp>

#include "features/agent_cards/llm_params.h"
#include "features/composer/menu_list.h"
#include "features/composer/send_message.h"
#include "tests/features/composer/sender/sender_test_env.h"
#include "ui/format/dates.h"

namespace sendertest {
namespace {

proto::User1 user(const std::string& id, const std::string& name = "") {
  proto::User1 u;
  u.set_userid(id);
  u.set_nickname(name);
  return u;
}

// The bot id is fixed to "b1"; the tests tell instructions apart by id, name and type.
proto::Instruction instruction(std::int64_t id, const std::string& name, int type) {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid("b1");
  i.set_name(name);
  i.set_instructiontype(type);
  return i;
}

proto::Menu menu(const std::string& botId, const std::string& menuId, const std::string& status) {
  proto::Menu m;
  m.set_botid(botId);
  m.set_menuid(menuId);
  m.set_status(status);
  return m;
}

// Follows one send with every optional part filled in, from the call to the recorded request. The
// HTTP headers are read from service_, the decoded message from send_.
TEST_F(SenderTest, TextRequestCarriesDeviceIdDedupedMentionsInstructionAndQuote) {
  container_->get(composer::selectedInstructionProvider)->set(instruction(7, "翻译", 1));
  composer::QuotedMessage quote;
  quote.msgId = "q1";
  quote.preview = "小红: 早上好";
  quote.senderName = "小红";

  sender().sendTextMessage("你好 @阿强(a) @阿珍(b) @阿强(a) ", proto::CT_GROUP, "g1",
                           instruction(7, "翻译", 1), {user("a", "阿强"), user("b"), user("a")},
                           proto::CONTENT_TYPE_TEXT, quote);
  // The chosen instruction is reset as the send starts; the message keeps it.
  EXPECT_EQ(container_->get(composer::selectedInstructionProvider)->get().id(), 0);
  ASSERT_TRUE(waitRequests(1));

  auto recorded = service_->requestsTo(composer::kSendMessagePath);
  ASSERT_EQ(recorded.size(), 1u);
  // Both header values come from SetUp(), which stores the device id and the session token before
  // any request is made.
  EXPECT_EQ(recorded[0].header("device-id"), kDeviceId);
  EXPECT_EQ(recorded[0].header("token"), "token-send");

  const proto::MsgSendRequest& r = send_->requests()[0];
  // The request carries the msgId of the local echo. That shared id is what lets an answer find
  // its item again.
  EXPECT_EQ(r.msgid(), newest("g1")->msgId);
  EXPECT_EQ(r.msgid().size(), 32u);
  EXPECT_EQ(r.chatid(), "g1");
  EXPECT_EQ(r.chattype(), proto::CT_GROUP);
  EXPECT_EQ(r.contenttype(), proto::CONTENT_TYPE_TEXT);
  EXPECT_EQ(r.instructionid(), 7);
  EXPECT_EQ(r.parentid(), "q1");
  EXPECT_EQ(r.content().text(), "你好 @阿强(a) @阿珍(b) @阿强(a) ");
  // Mentions a, b, a become a, b: a repeated id is dropped and the first occurrences keep their
  // order. The text itself still holds all three tokens.
  EXPECT_EQ(std::vector<std::string>(r.content().at().begin(), r.content().at().end()),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.content().posttitle(), r.content().text());
  EXPECT_EQ(r.content().postcontent(), r.content().text());
  EXPECT_EQ(r.content().parent(), "小红: 早上好");
  EXPECT_EQ(r.content().parentvideoduration(), 0);
  // A chat without menus or parameter sets adds neither.
  EXPECT_FALSE(r.content().has_menu());
  EXPECT_FALSE(r.content().has_llmparams());
}

// The loop is not run between the first send and the checks, so everything seen on the item was
// put there by the call itself and not by an answer.
TEST_F(SenderTest, LocalEchoIsShownAtOnceWithTheSendersFieldsAndATimeInSeconds) {
  setChatInfo("g1", "", 0, "群里的我");
  composer::QuotedMessage imageQuote;
  imageQuote.msgId = "q-img";
  imageQuote.preview = "小红: [图片]";
  imageQuote.senderName = "小红";
  imageQuote.imageName = "ab.png";
  imageQuote.imageUrl = "https://img.example/ab.png";
  // Dividing by 1000 cuts to whole seconds, as sendTime does. Taking the time on both sides of the
  // send keeps the check valid when a second ends in between; a value in milliseconds would be far
  // above the upper bound.
  const std::int64_t before = ui::wallClockMillis() / 1000;
  sender().sendTextMessage("看这个", proto::CT_GROUP, "g1", instruction(3, "画图", 2), {},
                           proto::CONTENT_TYPE_MARKDOWN, imageQuote);
  const std::int64_t after = ui::wallClockMillis() / 1000;

  // Before any answer: the item is there, newest, and pending.
  auto echo = newest("g1");
  ASSERT_TRUE(echo);
  EXPECT_FALSE(echo->sendStatus.has_value());
  EXPECT_FALSE(echo->failInfo.has_value());
  EXPECT_EQ(echo->contentType, proto::CONTENT_TYPE_MARKDOWN);
  EXPECT_EQ(echo->position, "right");
  // The group nickname from setChatInfo() wins over the user's own name, which the direct chat
  // below falls back to.
  EXPECT_EQ(echo->nickname, "群里的我");
  EXPECT_EQ(echo->avatarUrl, "https://img.example/me.png");
  EXPECT_EQ(echo->isVip, 1);
  EXPECT_EQ(echo->senderId, kMe);
  EXPECT_EQ(echo->senderType, proto::SENDER_TYPE_USER);
  EXPECT_EQ(echo->instruction.name, "画图");
  EXPECT_EQ(echo->instruction.instructionType, 2);
  EXPECT_EQ(echo->parentId, "q-img");
  // A provisional number in a list that held nothing before; a successful answer replaces it with
  // the service's sequence.
  EXPECT_EQ(echo->sequence, 1);
  EXPECT_GE(echo->sendTime, before);
  EXPECT_LE(echo->sendTime, after);
  // A quoted picture shows its sender's name, not the preview.
  EXPECT_EQ(echo->content.parent(), "小红：");
  EXPECT_EQ(echo->content.parentimgname(), "ab.png");
  EXPECT_EQ(echo->content.parentimgurl(), "https://img.example/ab.png");

  // Outside groups the nickname is the user's own.
  sendText("p1", "在吗", proto::CT_P2P);
  EXPECT_EQ(newest("p1")->nickname, kMyName);
  EXPECT_TRUE(newest("p1")->tagGroups.empty());
  ASSERT_TRUE(waitRequests(2));
}

// The field has three states. A chat without menus leaves it out, menus whose statuses are all
// blank give an empty object, and otherwise each menu with a status adds an entry "botId-menuId".
// In the last case "b1-m2" is blank and left out, while "b2-m2" is kept, so the bot id is needed
// to tell the two apart.
TEST_F(SenderTest, MenuStatesAreAbsentEmptyOrCarriedByTheChatsMenus) {
  struct Case {
    composer::MenuList menus;
    std::optional<nlohmann::json> expected;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{menu("b1", "m1", ""), menu("b1", "m2", "")}, nlohmann::json::object()},
      {{menu("b1", "m1", "1"), menu("b1", "m2", ""), menu("b2", "m2", "深度")},
       nlohmann::json{{"b1-m1", "1"}, {"b2-m2", "深度"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    container_->get(composer::menuListProvider, "b1")->setState(cases[i].menus);
    // A different text in each round lets requestFor() pick out this round's request.
    const std::string text = "第" + std::to_string(i) + "条";
    sendText("b1", text, proto::CT_BOT);
    // Requests pile up over the rounds, so round i waits for i + 1 of them.
    ASSERT_TRUE(waitRequests(i + 1));
    const proto::Content c = requestFor(text).content();
    SCOPED_TRACE(i);
    if (!cases[i].expected) {
      EXPECT_FALSE(c.has_menu());
    } else {
      ASSERT_TRUE(c.has_menu());
      // Compared as parsed JSON, so the order of the keys in the string does not matter.
      EXPECT_EQ(nlohmann::json::parse(c.menu()), *cases[i].expected);
    }
  }
}

// The parameter objects are set up without a bot id; it is held once by the set around them.
// Sending has to copy it into each object of the selected set and leave the other set out.
TEST_F(SenderTest, LlmParamsOfTheSelectedSetCarryItsBotIdInEveryObject) {
  core::LlmParam first;
  first.botId = "bot-a";
  first.params = {nlohmann::ordered_json{{"id", "t"}, {"value", "0.2"}}};
  core::LlmParam second;
  second.botId = "bot-b";
  second.params = {nlohmann::ordered_json{{"id", "t"}, {"type", "input"}, {"value", "0.7"}},
                   nlohmann::ordered_json{{"id", "k"}, {"type", "select"}, {"selectValue", "x"}}};
  auto params = container_->get(agent_cards::llmParamsProvider, "g1");
  core::LlmParamInfo info;
  info.llmParams = {first, second};
  // Counted from 0, so 1 selects the second set, "bot-b".
  info.selectedIndex = 1;
  params->setState(info);
  sendText("g1", "用第二个");

  // A selection outside the list sends nothing, and so does an empty list.
  info.selectedIndex = 2;
  params->setState(info);
  sendText("g1", "越界");
  params->setState(core::LlmParamInfo{});
  sendText("g1", "没有参数");
  ASSERT_TRUE(waitRequests(3));

  const proto::Content chosen = requestFor("用第二个").content();
  ASSERT_TRUE(chosen.has_llmparams());
  auto sent = nlohmann::json::parse(chosen.llmparams());
  ASSERT_EQ(sent.size(), 2u);
  // The objects were built without "botId"; at() throws if one of them was sent without it.
  for (const auto& entry : sent) EXPECT_EQ(entry.at("botId"), "bot-b");
  EXPECT_EQ(sent[0].at("value"), "0.7");
  EXPECT_EQ(sent[1].at("selectValue"), "x");
  EXPECT_FALSE(requestFor("越界").content().has_llmparams());
  EXPECT_FALSE(requestFor("没有参数").content().has_llmparams());
}

TEST_F(SenderTest, CanSendContentTypeFollowsTheGroupsLimitsAndTheUsersLevel) {
  struct Case {
    std::string limit;
    int level;
    proto::ContentType type;
    bool allowed;
  };
  // The limit is a comma-separated list of content type numbers that level 0 may not send; the
  // rows with level 2 and 100 show members who are exempt. Pieces must match whole: "12" does not
  // block type 1, and the piece " 2" with its blank does not block type 2.
  const std::vector<Case> cases = {
      {"", 0, proto::CONTENT_TYPE_TEXT, true},
      {"1,2", 0, proto::CONTENT_TYPE_TEXT, false},
      {"1,2", 0, proto::CONTENT_TYPE_IMAGE, false},
      {"1,2", 0, proto::CONTENT_TYPE_MARKDOWN, true},
      {"1,2", 2, proto::CONTENT_TYPE_TEXT, true},
      {"1,2", 100, proto::CONTENT_TYPE_IMAGE, true},
      {"12", 0, proto::CONTENT_TYPE_TEXT, true},
      {"4,12", 0, proto::CONTENT_TYPE_LIVE_VIDEO, false},
      {"1, 2", 0, proto::CONTENT_TYPE_IMAGE, true},  // pieces are compared as they are
  };
  for (const auto& c : cases) {
    // Sets limit and level together, so nothing from the previous row carries over.
    setChatInfo("g1", c.limit, c.level);
    EXPECT_EQ(composer::canSendContentType(*container_, "g1", c.type), c.allowed)
        << "limit " << c.limit << " level " << c.level << " type " << c.type;
  }
}

// Two ways for a send to stop early. The restricted type is answered with a toast, the empty text
// with silence, and neither may leave an echo in the list or a request at the service.
TEST_F(SenderTest, RefusedTypeAndEmptyTextSendNothing) {
  setChatInfo("g1", "1,2", 0);
  sender().sendTextMessage("被限制", proto::CT_GROUP, "g1", {}, {}, proto::CONTENT_TYPE_TEXT, {});
  // Lifts the limit, so that only the empty text can stop the second send.
  setChatInfo("g1", "", 0);
  container_->get(composer::selectedInstructionProvider)->set(instruction(5, "留着", 1));
  sender().sendTextMessage("", proto::CT_GROUP, "g1", {}, {}, proto::CONTENT_TYPE_TEXT, {});
  // Gives work that a send might have queued the chance to run; otherwise the checks for emptiness
  // could pass too early.
  testsupport::drainLoop();

  EXPECT_TRUE(list("g1")->messages().empty());
  EXPECT_TRUE(send_->requests().empty());
  // Nothing was sent, so the chosen instruction stays.
  EXPECT_EQ(container_->get(composer::selectedInstructionProvider)->get().id(), 5);
  if (toasts_) {
    // Exactly one toast: it belongs to the restricted type, and the empty text adds none.
    EXPECT_EQ(toastTexts(), std::vector<std::string>{composer::kContentTypeRestricted});
  }
}

}  // namespace
}  // namespace sendertest
