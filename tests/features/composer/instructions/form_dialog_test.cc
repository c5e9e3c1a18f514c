/*
 * Opens the form dialog the way a user does, by typing the instruction and pressing Enter, then
 * works its controls and reads the JSON of the message that is sent. A test that needs another
 * definition sets it and reloads the chat's lists before opening, because the dialog comes from
 * the loaded instruction. The route returned on opening is the handle for everything after: its
 * content is searched for widgets, and it still tells whether the dialog is open once a button has
 * closed it.
 */
#include <nlohmann/json.hpp>

#include "features/composer/views/form_instruction_dialog.h"
#include "tests/features/composer/instructions/instruction_test_env.h"
#include "ui/dialogs/dialog_host.h"

namespace instructiontest {
namespace {

// Every type the dialog shows, and one it does not know.
constexpr char kAllTypesForm[] =
    R"([{"id":"qa","type":"input","propsValue":{"label":"城市","placeholder":"请输入城市"}},)"
    R"({"id":"qb","type":"textarea","propsValue":{"label":"备注","placeholder":"其他要求","defaultValue":"x"}},)"
    R"({"id":"qc","type":"radio","propsValue":{"label":"单位","options":"摄氏度#华氏度"}},)"
    R"({"id":"qd","type":"select","propsValue":{"label":"天数","options":"今天#三天#七天"}},)"
    R"({"id":"qe","type":"switch","propsValue":{"label":"预警","defaultValue":"1"}},)"
    R"({"id":"qf","type":"checkbox","propsValue":{"label":"关注","options":"气温#降水#风力"}},)"
    R"({"id":"qg","type":"rate","propsValue":{"label":"满意度"}},)"
    R"({"id":"qh","type":"input","propsValue":{}}])";

class FormDialogTest : public InstructionTest {
 protected:
  // Chooses the form instruction with Enter; its dialog is open afterwards.
  std::shared_ptr<ui::DialogRoute> openForm() {
    // "/fo" leaves "/form" as the only row, so Enter can choose nothing else. If no dialog opens
    // the result is null, which callers must check before using the route.
    type("/fo");
    press(GDK_KEY_Return);
    auto dialogs = ui::openDialogs(*popup);
    return dialogs.empty() ? nullptr : dialogs.back();
  }
  Gtk::Widget& content(const std::shared_ptr<ui::DialogRoute>& route) { return *route->content(); }
  void pressButton(const std::shared_ptr<ui::DialogRoute>& route, const char* label) {
    Gtk::Widget* button = uitest::findButton(content(route), label);
    // The failure ends this helper but not the test, which goes on with the dialog still open.
    ASSERT_NE(button, nullptr) << label;
    uitest::clickMiddle(*button);
  }
  template <class W>
  W* findOf(Gtk::Widget& root, int nth = 0) {
    // The counter is reached only for visible widgets of type W, because && stops at the first
    // false test. With nth = 1 the first match compares 0 and the second compares 1 and is taken.
    // The static_cast relies on the dynamic_cast in the predicate, and a null result stays null.
    int seen = 0;
    return static_cast<W*>(uitest::findWidget(root, [&](Gtk::Widget& w) {
      return dynamic_cast<W*>(&w) && w.get_visible() && seen++ == nth;
    }));
  }
};

TEST_F(FormDialogTest, OnlyTheButtonsCloseItAndCloseSendsNothing) {
  auto route = openForm();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(chosen().id(), 5);
  EXPECT_FALSE(popup->get_visible());  // a form shows no bar
  // Choosing the form has already removed the typed "/fo" from the field.
  EXPECT_EQ(controllerOf().text(), "");
  // Neither a press on the layer's corner, outside the dialog, nor Escape may close it.
  uitest::clickAt(*route->layer(), 5, 5);
  uitest::pressKey(window->window(), GDK_KEY_Escape);
  EXPECT_TRUE(route->isOpen());
  pressButton(route, composer::kFormCloseText);
  EXPECT_FALSE(route->isOpen());
  // Closing also ends the choice; otherwise the next ordinary message would go out with
  // instruction 5.
  EXPECT_EQ(chosen().id(), 0);
  // Runs whatever is still queued first, so that an unwanted send would be seen.
  testsupport::drainLoop();
  EXPECT_TRUE(send->requests().empty());
}

TEST_F(FormDialogTest, SendGivesTheFormJsonOfTheChoices) {
  auto route = openForm();
  ASSERT_NE(route, nullptr);
  // "F" is the second option, hence selectIndex 1 below. The city is left alone and is sent with
  // its default.
  Gtk::Widget* fahrenheit = uitest::findButton(content(route), "F");
  ASSERT_NE(fahrenheit, nullptr);
  uitest::clickMiddle(*fahrenheit);
  pressButton(route, composer::kFormSendText);
  EXPECT_FALSE(route->isOpen());
  ASSERT_TRUE(waitSends(1));
  const auto& sent = send->requests()[0];
  EXPECT_EQ(sent.contenttype(), proto::CONTENT_TYPE_FORM);
  EXPECT_EQ(sent.instructionid(), 5);
  // Compared as text, so the order of the fields and of the keys inside them counts as well.
  EXPECT_EQ(sent.content().formjson(),
            "{\"city\":{\"id\":\"city\",\"type\":\"input\",\"label\":\"城市\",\"value\":\"北京\"},"
            "\"unit\":{\"id\":\"unit\",\"type\":\"radio\",\"label\":\"单位\",\"selectIndex\":1,"
            "\"selectValue\":\"F\"}}");
  EXPECT_EQ(chosen().id(), 0);
  EXPECT_EQ(controllerOf().text(), "");
  EXPECT_EQ(send->requests().size(), 1u);
}

TEST_F(FormDialogTest, EveryControlEditsItsRecord) {
  // The order matters: the definition is set first, and the reload then brings it into the
  // instruction that openForm() chooses.
  setForm(kAllTypesForm);
  loadLists(kBot, proto::CT_BOT);
  auto route = openForm();
  ASSERT_NE(route, nullptr);
  Gtk::Widget& dialog = content(route);
  EXPECT_NE(uitest::findLabel(dialog, composer::kFormNewerVersionText), nullptr);
  EXPECT_NE(uitest::findLabel(dialog, "："), nullptr);  // the field without a label
  EXPECT_NE(uitest::findEntry(dialog, "请输入城市"), nullptr);
  EXPECT_NE(uitest::findLabel(dialog, "其他要求"), nullptr);  // the empty textarea's hint

  auto* city = uitest::findEntry(dialog, "请输入城市");
  city->set_text("上海");
  city->set_text("");  // typed and erased: the empty text, not null
  uitest::clickMiddle(*uitest::findButton(dialog, "华氏度"));
  findOf<Gtk::ComboBoxText>(dialog)->set_active(2);
  // This switch starts on because its default is "1", so turning it off is a real change.
  findOf<Gtk::Switch>(dialog)->set_active(false);
  uitest::clickMiddle(*uitest::findButton(dialog, "气温"));
  uitest::clickMiddle(*uitest::findButton(dialog, "风力"));
  // The second press on the first box clears it again, which leaves only the third:
  // [false,false,true].
  uitest::clickMiddle(*uitest::findButton(dialog, "气温"));
  pressButton(route, composer::kFormSendText);
  ASSERT_TRUE(waitSends(1));
  const auto form = nlohmann::json::parse(send->requests()[0].content().formjson());
  // An input that was edited gives an empty text, while the untouched "qh" below stays null.
  EXPECT_EQ(form["qa"]["value"], "");
  EXPECT_EQ(form["qb"]["value"], "");  // the textarea's default is not used
  EXPECT_EQ(form["qc"]["selectIndex"], 1);
  EXPECT_EQ(form["qc"]["selectValue"], "华氏度");
  EXPECT_EQ(form["qd"]["selectIndex"], 2);
  EXPECT_EQ(form["qd"]["selectValue"], "七天");
  EXPECT_EQ(form["qe"]["value"], false);
  EXPECT_EQ(form["qf"]["selectStatus"], nlohmann::json::parse("[false,false,true]"));
  EXPECT_EQ(form["qf"]["selectValues"], nlohmann::json::parse(R"(["风力"])"));
  // The unknown type is shown as a notice in the dialog but adds nothing to the JSON.
  EXPECT_FALSE(form.contains("qg"));
  EXPECT_TRUE(form["qh"]["label"].is_null());
  EXPECT_TRUE(form["qh"]["value"].is_null());
}

TEST_F(FormDialogTest, FormDialogSnapshots) {
  setForm(kAllTypesForm);
  loadLists(kBot, proto::CT_BOT);
  // Light comes last, so the loop itself leaves the palette as later tests expect it.
  for (const auto mode : {ui::ChatThemeMode::dark, ui::ChatThemeMode::light}) {
    uitest::usePalette(mode);
    resetField();
    auto route = openForm();
    ASSERT_NE(route, nullptr);
    const bool dark = mode == ui::ChatThemeMode::dark;
    waitFrames();
    uitest::writeSnapshot(*window->window().get_child(),
                          dark ? "composer/form_dialog_dark" : "composer/form_dialog_light",
                          ui::palette().background);
    // Closed before the next round, which has to type into the field again and build its dialog
    // under the other palette.
    pressButton(route, composer::kFormCloseText);
    uitest::settle();
  }
}

TEST_F(FormDialogTest, ADefinitionThatIsNoListOpensEmptyAndSendsAnEmptyForm) {
  for (const char* definition :
       {"", R"({"id":"a"})", R"([7,{"id":"b","type":"input","propsValue":3}])"}) {
    SCOPED_TRACE(definition);
    resetField();
    setForm(definition);
    loadLists(kBot, proto::CT_BOT);
    // Requests pile up over the rounds, so each round waits for one more than it started with.
    const std::size_t before = send->requests().size();
    auto route = openForm();
    ASSERT_NE(route, nullptr);
    // Only a list has elements to show. Those in the third definition cannot be used, so the
    // dialog shows the newer-version text for them, yet the form sent is still "{}".
    const bool hasElements = definition[0] == '[';
    EXPECT_EQ(uitest::findLabel(content(route), composer::kFormNewerVersionText) != nullptr,
              hasElements);
    pressButton(route, composer::kFormSendText);
    ASSERT_TRUE(waitSends(before + 1));
    EXPECT_EQ(send->requests().back().content().formjson(), "{}");
  }
}

}  // namespace
}  // namespace instructiontest
