// The form bubble: the value text of each field type, the fields in the order of the JSON
// text, and what its 复制 copies.
#include <gtkmm/label.h>

#include "features/chat/views/form_message_bubble.h"
#include "tests/features/chat/record_bubbles/record_env.h"

namespace {

using nlohmann::ordered_json;

// Missing and empty are told apart by type: an input keeps an empty string as it is, while a
// textarea shows 未填写 for both. A switch is 是 just for the JSON boolean true, so the string "true"
// reads 否. A checkbox needs an array with something in it that is not blank. An unknown type, or a
// value that is no object, gives an empty text.
TEST(FormFieldValue, TextByType) {
  struct Case {
    const char* field;
    const char* shown;
  };
  const Case cases[] = {
      {R"({"type":"input","value":"张三"})", "张三"},
      {R"({"type":"input","value":""})", ""},
      {R"({"type":"input"})", "未填写"},
      {R"({"type":"textarea","value":""})", "未填写"},
      {R"({"type":"textarea"})", "未填写"},
      {R"({"type":"textarea","value":"多行"})", "多行"},
      {R"({"type":"radio","selectValue":"甲"})", "甲"},
      {R"({"type":"select","selectValue":""})", "未选择"},
      {R"({"type":"radio"})", "未选择"},
      {R"({"type":"switch","value":true})", "是"},
      {R"({"type":"switch","value":false})", "否"},
      {R"({"type":"switch","value":"true"})", "否"},
      {R"({"type":"checkbox","selectValues":["A","B"]})", "A，B"},
      {R"({"type":"checkbox","selectValues":[]})", "未选择"},
      {R"({"type":"checkbox","selectValues":["",""]})", "未选择"},
      {R"({"type":"checkbox","selectValues":"A"})", "未选择"},
      {R"({"type":"date","value":"2024-01-01"})", ""},
      {R"({"label":"无类型"})", ""},
      {R"("不是对象")", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::formFieldValueText(ordered_json::parse(c.field)), c.shown) << c.field;
  }
}

TEST(FormFields, TextOrderAndUnreadableAnswers) {
  // The key z stands before a in the text. A JSON object sorted by key would swap the two rows, so
  // this fails if the order of the text is lost.
  const auto fields = chat::formFields(
      R"({"z":{"label":"姓名","type":"input","value":"王五"},"a":{"label":"备注","type":"textarea","value":""}})");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(chat::formRowsText(fields), "姓名：王五\n备注：未填写");
  // No text, a cut-off object and valid JSON that is not an object all end the same way, with no
  // fields and no exception.
  for (const char* bad : {"", "null", "{\"a\":", "[1,2]", "\"文本\"", "3"}) {
    EXPECT_TRUE(chat::formFields(bad).empty()) << bad;
  }
  EXPECT_EQ(chat::formFieldLabelText(ordered_json::parse(R"({"type":"input"})")), "：");
}

class FormBubbleTest : public recordtest::RecordTest {
 protected:
  chat::FormMessageBubble* bubble(const std::string& formJson, const std::string& position) {
    core::MessageItem m = message("m-form", proto::CONTENT_TYPE_FORM, position);
    m.content.set_formjson(formJson);
    return show(Gtk::make_managed<chat::FormMessageBubble>(*container_, m));
  }
  // Cells come as label, value, label, value, so cells()[1] is the value of the first row.
  static std::vector<std::string> cellTexts(const chat::FormMessageBubble& b) {
    std::vector<std::string> texts;
    for (Gtk::Label* cell : b.cells()) texts.push_back(cell->get_text());
    return texts;
  }
};

TEST_F(FormBubbleTest, RowsFollowTheTextAndCopyTakesTheShownRowsWithoutASelection) {
  openChat("bot-1", proto::CT_BOT);
  auto* b = bubble(
      R"({"f2":{"label":"姓名","type":"input","value":"王五"},"f1":{"label":"备注","type":"textarea","value":""},)"
      R"("f0":{"label":"爱好","type":"checkbox","selectValues":["A","B"]}})",
      "left");
  EXPECT_EQ(cellTexts(*b), (std::vector<std::string>{"姓名：", "王五", "备注：", "未填写", "爱好：", "A，B"}));
  // A known old text goes in first, so the wait below can see the moment the copy arrives,
  // whatever the clipboard held before.
  setClipboard("旧内容");
  b->copySelection();
  ASSERT_TRUE(testsupport::runLoopUntil([] { return clipboardText() != "旧内容"; }));
  EXPECT_EQ(clipboardText(), "姓名：王五\n备注：未填写\n爱好：A，B");
  EXPECT_TRUE(overlay_->toastTexts().empty());  // copying says nothing

  // A selection inside a value cell is what is copied from then on.
  b->cells()[1]->select_region(0, 1);
  uitest::settle();
  // Label offsets count characters, not bytes, so 0 to 1 is the whole 王 of 王五.
  EXPECT_EQ(b->copiedText(), "王");
  b->cells()[1]->select_region(0, 0);
  EXPECT_EQ(b->copiedText(), "王");  // giving the selection up keeps the one before
}

TEST_F(FormBubbleTest, UnreadableAnswersAndNoChatGiveNoRows) {
  openChat("bot-1", proto::CT_BOT);
  for (const char* bad : {"", "null", "{broken"}) {
    auto* b = bubble(bad, "right");
    EXPECT_TRUE(b->cells().empty()) << bad;
    EXPECT_NE(b->menuRegion(), nullptr) << bad;  // the frame and its menu are still there
  }
  // A null state means that no chat is open. The bubble then builds no children at all, unlike the
  // unreadable forms above, which still get their frame.
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  auto* none = bubble(R"({"a":{"label":"x","type":"input","value":"y"}})", "left");
  EXPECT_EQ(none->menuRegion(), nullptr);
  EXPECT_TRUE(none->get_children().empty());
}

}  // namespace
