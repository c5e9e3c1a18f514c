// The shared records: a listed message as a MessageItem, and the text forms for logs.
#include "core/models/message_item.h"

#include <gtest/gtest.h>

#include "core/models/llm_param.h"

namespace {

proto::MsgListResponseMsgItem listedText() {
  proto::MsgListResponseMsgItem item;
  item.set_msgid("m1");
  item.set_position("left");
  item.set_contenttype(proto::CONTENT_TYPE_TEXT);
  item.mutable_content()->set_text("你好");
  item.set_sendtime(1717000000);
  item.set_sequence(42);
  item.set_isrecall(0);
  item.set_parentid("m0");
  item.set_edittime(1717000100);
  auto* sender = item.mutable_sender();
  sender->set_senderid("u7");
  sender->set_sendertype(proto::SENDER_TYPE_USER);
  sender->set_sendernickname("林间");
  sender->set_senderavatarurl("https://cdn.invalid/a.jpg");
  sender->set_isvip(1);
  auto* tag = sender->add_taggroups();
  tag->set_id(3);
  tag->set_tag("管理员");
  item.mutable_instruction()->set_name("/天气");
  item.mutable_instruction()->set_instructiontype(2);
  return item;
}

TEST(MessageItemTest, AListedTextMessageBecomesAReceivedItemFieldByField) {
  const auto m = core::MessageItem::fromListItem(listedText());
  EXPECT_EQ(m.msgId, "m1");
  EXPECT_EQ(m.contentType, proto::CONTENT_TYPE_TEXT);
  EXPECT_EQ(m.content.text(), "你好");
  EXPECT_EQ(m.position, "left");
  EXPECT_EQ(m.nickname, "林间");
  EXPECT_EQ(m.avatarUrl, "https://cdn.invalid/a.jpg");
  EXPECT_EQ(m.isVip, 1);
  ASSERT_EQ(m.tagGroups.size(), 1u);
  EXPECT_EQ(m.tagGroups[0].tag(), "管理员");
  EXPECT_EQ(m.senderId, "u7");
  EXPECT_EQ(m.senderType, proto::SENDER_TYPE_USER);
  EXPECT_EQ(m.instruction.name, "/天气");
  EXPECT_EQ(m.instruction.instructionType, 2);
  EXPECT_EQ(m.sendTime, 1717000000);
  EXPECT_EQ(m.sequence, 42);
  EXPECT_EQ(m.editTime, 1717000100);
  EXPECT_EQ(m.parentId, "m0");
  EXPECT_FALSE(m.downloadRecord.has_value());
  EXPECT_FALSE(m.sendStatus.has_value());
  EXPECT_FALSE(m.failInfo.has_value());
}

TEST(MessageItemTest, OnlyADownloadedFileKeepsItsDownloadRecord) {
  struct Case {
    const char* name;
    proto::ContentType type;
    const char* path;  // nullptr: no record at all
    bool kept;
  };
  const Case cases[] = {
      {"downloaded file", proto::CONTENT_TYPE_FILE, "/home/u/下载/a.pdf", true},
      {"file not downloaded here", proto::CONTENT_TYPE_FILE, nullptr, false},
      {"record without a path", proto::CONTENT_TYPE_FILE, "", false},
      {"an image with a record", proto::CONTENT_TYPE_IMAGE, "/home/u/b.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = listedText();
    item.set_contenttype(c.type);
    if (c.path) item.mutable_filedownloadrecord()->set_downloadpath(c.path);
    const auto m = core::MessageItem::fromListItem(item);
    ASSERT_EQ(m.downloadRecord.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(m.downloadRecord->downloadPath, c.path);
    }
  }
}

TEST(MessageItemTest, TextFormShowsTheLoggedFieldsOnly) {
  auto m = core::MessageItem::fromListItem(listedText());
  EXPECT_EQ(m.toString(),
            "MessageItem{msgId: m1, contentType: CONTENT_TYPE_TEXT, isRecall: 0, "
            "content: text: \"你好\", position: left, nickname: 林间, "
            "avatarUrl: https://cdn.invalid/a.jpg, instruction: {name: /天气, instructionType: 2}, "
            "sendTime: 1717000000, sequence: 42, isVip: 1, senderId: u7, "
            "senderType: SENDER_TYPE_USER, parentId: m0, sendStatus: null, failInfo: null}");
  m.sendStatus = core::MessageSendStatus::fail;
  m.failInfo = core::SendFailInfo{};
  const std::string text = m.toString();
  EXPECT_NE(text.find("sendStatus: MessageSendStatus.fail, failInfo: SendFailInfo{}}"),
            std::string::npos)
      << text;
}

TEST(LlmParamTest, TextForms) {
  core::LlmParamInfo info;
  EXPECT_TRUE(info.isOpen);
  EXPECT_EQ(info.selectedIndex, 0);
  EXPECT_EQ(info.toString(), "LlmParamInfo{llmParams: [], isOpen: true, selectedIndex: 0}");

  core::LlmParam param;
  param.botId = "b1";
  param.prompt = "你是助手";
  param.botNickname = "小助手";
  param.params.push_back({{"name", "temperature"}, {"value", 0.5}, {"options", {1, "x"}}});
  EXPECT_TRUE(param.isOpen);
  info.llmParams = {param, param};
  info.llmParams[0].isOpen = false;
  info.selectedIndex = 1;
  const std::string one =
      "LlmParam{botId: b1, prompt: 你是助手, botNickname: 小助手, isOpen: false, "
      "params: [{name: temperature, value: 0.5, options: [1, x]}]}";
  EXPECT_EQ(info.llmParams[0].toString(), one);
  EXPECT_EQ(info.toString(), "LlmParamInfo{llmParams: [" + one + ", " +
                                 "LlmParam{botId: b1, prompt: 你是助手, botNickname: 小助手, "
                                 "isOpen: true, params: [{name: temperature, value: 0.5, "
                                 "options: [1, x]}]}], isOpen: true, selectedIndex: 1}");
}

}  // namespace
