// A bot's settings form under Xvfb against the stand-in: the owner's designer (cards,
// palette menu, live preview, save) and the member's dialog (load, controls by type, save
// handed to the caller), then the whole way from the demo's developer settings to a group
// member's saved values.
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/popover.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include "app/neighbours/bot_settings_form.h"
#include "core/api/api_client.h"
#include "features/bots/api.h"
#include "features/bots/bot_record.h"
#include "features/bots/bot_settings_form_model.h"
#include "features/bots/install.h"
#include "features/bots/views/bot_settings_form_dialog.h"
#include "features/bots/views/bot_settings_form_editor.h"
#include "features/bots/views/developer_settings_page.h"
#include "tests/features/bots/bots_test_env.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_bot_settings_form.h"

namespace botstest {
namespace {

using bots::BotSettingsFormDialog;
using bots::BotSettingsFormEditor;
using nlohmann::ordered_json;

constexpr char kFormBot[] = "390001";
constexpr char kFormGroup[] = "200001";
// Saved values are stored per bot, group and token. Tests that store some for the dialog use this
// token, so that the dialog's load finds them.
constexpr char kMemberToken[] = "bots-session-token";

// The widgets of type W under `root`, in order (the hidden "none" radio included).
template <class W>
std::vector<W*> widgetsOf(Gtk::Widget& root) {
  std::vector<W*> out;
  // A std::function is needed here because the lambda calls itself for the children.
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    // A widget is added before its children are visited, and a hit is searched further. The result
    // is in tree order, which is why the tests can pick widgets by position.
    if (auto* hit = dynamic_cast<W*>(&w)) out.push_back(hit);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) walk(*child);
    }
  };
  walk(root);
  return out;
}

// The shown choices of a radio row (the stand-in for "none" is never shown).
std::vector<Gtk::RadioButton*> shownRadios(Gtk::Widget& root) {
  std::vector<Gtk::RadioButton*> out;
  for (auto* r : widgetsOf<Gtk::RadioButton>(root)) {
    // The shown choices sit in flow box children, and the hidden one does not. Going by the parent
    // keeps it out without relying on its position or label.
    if (dynamic_cast<Gtk::FlowBoxChild*>(r->get_parent())) out.push_back(r);
  }
  return out;
}

std::vector<Gtk::CheckButton*> checkBoxes(Gtk::Widget& root) {
  std::vector<Gtk::CheckButton*> out;
  for (auto* c : widgetsOf<Gtk::CheckButton>(root)) {
    // In gtkmm a radio button is also a check button, so the search above returns both kinds and
    // the radios have to be taken out.
    if (!dynamic_cast<Gtk::RadioButton*>(c)) out.push_back(c);
  }
  return out;
}

// The fixture for the designer and the dialog. It puts one bot without a settings form into the
// console and adds the form endpoints on top of the base's service. openEditor and openForm open a
// view and return it, or null when it did not appear, so tests check the pointer first. What the
// designer saves is read back from the recorded requests; what the dialog saves arrives in saved_.
class SettingsFormTest : public BotsEnv {
 protected:
  void SetUp() override {
    BotsEnv::SetUp();
    // A skip in the base's set-up returns from that function alone. Without this check the lines
    // below would run on an environment that was not set up.
    if (IsSkipped()) return;
    nlohmann::json mine = botRecord(kFormBot, "日报小秘书", "t0");
    bots_->setBots({mine});
    forms_ = std::make_unique<standin::BotSettingsFormStandin>(*service_, *bots_);
  }
  void TearDown() override {
    // useDark changes the palette for more than the current test, so it is put back to light here.
    // Without a display there is no palette to reset.
    if (testsupport::haveDisplay()) uitest::usePalette(ui::ChatThemeMode::light);
    BotsEnv::TearDown();
    forms_.reset();
  }

  BotSettingsFormEditor* openEditor(const std::string& fields) {
    bots::openBotSettingsFormEditor(*page_, kFormBot, ordered_json::parse(fields));
    uitest::settle();
    return openDialog<BotSettingsFormEditor>();
  }
  // The form of `botId` for the group, loaded; what "保 存" hands back goes to saved_.
  BotSettingsFormDialog* openForm(const std::string& botId, bool waitLoad = true) {
    bots::openBotSettingsFormDialog(*page_, kFormGroup, botId,
                                    [this](const std::string& text) { saved_.push_back(text); });
    uitest::settle();
    auto* dialog = openDialog<BotSettingsFormDialog>();
    // The dialog is looked up again on each turn rather than kept. The result of the wait is not
    // checked here: after a timeout the dialog is returned still loading, so tests check loaded()
    // or loadFailed() themselves.
    if (dialog && waitLoad) waitFor([&] { return !openDialog<BotSettingsFormDialog>()->loading(); });
    return openDialog<BotSettingsFormDialog>();
  }
  // The fields travel as text inside a JSON body, so they are parsed a second time, with their
  // member order kept. The result is null when nothing was sent or when the body has no
  // settingJson.
  ordered_json lastSettingJson() {
    auto bodies = jsonBodies(standin::kEditSettingJsonEndpoint);
    if (bodies.empty()) return nullptr;
    return ordered_json::parse(bodies.back().value("settingJson", std::string("null")));
  }
  static std::vector<std::string> idsOf(const ordered_json& fields) {
    std::vector<std::string> ids;
    for (const auto& f : fields) ids.push_back(f.value("id", ""));
    return ids;
  }
  void useDark() {
    uitest::usePalette(ui::ChatThemeMode::dark);
    // The main loop keeps running for 600 ms, so style changes that take time can finish before a
    // picture is taken. A plain sleep would stop the drawing as well.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    testsupport::runLoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
    uitest::settle();
  }

  std::unique_ptr<standin::BotSettingsFormStandin> forms_;
  // One entry for each time the dialog handed back a form. Its size shows whether a save went
  // through or was held back.
  std::vector<std::string> saved_;
};

// Two saves in a row through the real buttons: first an empty form, then one with a switch from
// the palette menu. The request bodies show what was sent, and the closed designer shows that the
// save succeeded.
TEST_F(SettingsFormTest, DesignerSavesTheFieldsItBuilt) {
  // An empty form saves as an empty list, and the console's record follows.
  auto* editor = openEditor("[]");
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(uitest::findLabel(editor->preview(), bots::kSettingsFormNoFields), nullptr);
  click(*editor, "保存");
  ASSERT_TRUE(waitFor([&] { return toasted("保存成功"); }));
  // The whole body is compared, so an extra member in the request would fail too.
  EXPECT_EQ(jsonBodies(standin::kEditSettingJsonEndpoint).back(),
            nlohmann::json({{"id", kFormBot}, {"settingJson", "[]"}}));
  EXPECT_EQ(openDialog<BotSettingsFormEditor>(), nullptr);
  EXPECT_EQ(bots_->bots()[0].value("settingJson", ""), "[]");

  // A switch from the palette menu, saved at once.
  testsupport::LogCapture log;
  editor = openEditor("[]");
  uitest::clickMiddle(editor->addButton());
  // The popover must be visible before its buttons are searched and clicked.
  ASSERT_TRUE(waitFor([&] { return editor->paletteMenu().get_visible(); }));
  std::vector<std::string> menu;
  for (auto* b : widgetsOf<Gtk::Button>(editor->paletteMenu())) menu.push_back(b->get_label());
  EXPECT_EQ(menu, (std::vector<std::string>{"Radio 单选框", "Input 输入框", "Switch 开关",
                                            "Checkbox 多选框", "Textarea 多行输入框",
                                            "Select 选择器"}));
  click(editor->paletteMenu(), "Switch 开关");
  ASSERT_EQ(editor->fields().size(), 1u);
  // The id is random, so it is read from the designer and then looked for in the log and in the
  // saved field.
  const std::string id = editor->fields()[0].value("id", "");
  EXPECT_TRUE(log.contains(id)) << "the new id is logged";
  // The preview adds a full-width colon to the label. A label that is present but empty therefore
  // shows as the colon alone; a missing one shows a hint, as the next test checks.
  EXPECT_NE(uitest::findLabel(editor->preview(), "："), nullptr) << "no label typed yet";
  auto switches = widgetsOf<Gtk::Switch>(editor->preview());
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_FALSE(switches[0]->get_active());
  click(*editor, "保存");
  // The wait is for the designer to close, not for the toast: the first save showed the same text,
  // and a toast left from it would prove nothing.
  ASSERT_TRUE(waitFor([&] { return openDialog<BotSettingsFormEditor>() == nullptr; }));
  const ordered_json fields = lastSettingJson();
  ASSERT_EQ(fields.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = fields[0].begin(); it != fields[0].end(); ++it) keys.push_back(it.key());
  // The member order is the one newBotSettingsField builds, and it survives the way through the
  // designer and the request.
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "title", "props", "id", "propsValue"}));
  EXPECT_EQ(fields[0]["propsValue"].dump(), R"({"label":"","defaultValue":""})");
  EXPECT_EQ(fields[0]["id"], id);
}

// Starts from three stored fields that differ in how complete they are: a radio with an empty
// options text, an input with neither title nor props, and a switch that is on by default. The
// radio also has a member "note" that the form does not know and that must come back unchanged.
TEST_F(SettingsFormTest, DesignerPreviewFollowsEditsAndRemovalsKeepTheRest) {
  auto* editor = openEditor(
      R"([{"type":"radio","title":"Radio 单选框","props":[{"type":"label","name":"标签"},)"
      R"({"type":"options","name":"选项","placeholder":"用#分割，如：北京#上海#天津"}],"id":"aaaaaa",)"
      R"("propsValue":{"label":"城市","options":""},"note":{"by":"service"}},)"
      R"({"type":"input","id":"bbbbbb","propsValue":{}},)"
      R"({"type":"switch","id":"cccccc","props":[{"type":"label","name":"标签"},)"
      R"({"type":"defaultValue","name":"默认状态","placeholder":"1：默认打开，0：默认关闭"}],)"
      R"("propsValue":{"label":"开关","defaultValue":"1"}}])");
  ASSERT_NE(editor, nullptr);
  // The input's propsValue has no label at all, which gives this hint instead of a bare colon.
  EXPECT_NE(uitest::findLabel(editor->preview(), "标签未输入："), nullptr);
  EXPECT_NE(uitest::findLabel(*editor->card(0), "ID: aaaaaa"), nullptr);
  EXPECT_NE(uitest::findLabel(*editor->card(0), "Radio 单选框"), nullptr);
  EXPECT_TRUE(shownRadios(editor->preview()).empty()) << "an empty options text";
  EXPECT_TRUE(widgetsOf<Gtk::Switch>(editor->preview())[0]->get_active());

  // The preview follows every change of a property box.
  Gtk::Entry* options = uitest::findEntry(*editor->card(0), "用#分割，如：北京#上海#天津");
  ASSERT_NE(options, nullptr);
  const struct {
    const char* text;
    std::size_t choices;
  } typed[] = {{"北京", 1}, {"北京#", 2}, {"北京#上海#天津", 3}};
  // The preview is counted after each text without a save or a reload. "北京#" already gives two
  // choices, the second one empty.
  for (const auto& t : typed) {
    options->set_text(t.text);
    uitest::settle();
    EXPECT_EQ(shownRadios(editor->preview()).size(), t.choices) << t.text;
  }
  EXPECT_EQ(shownRadios(editor->preview())[2]->get_label(), "天津");
  for (auto* r : shownRadios(editor->preview())) EXPECT_FALSE(r->get_active());

  // Removing the middle field asks nothing and keeps the others with their ids.
  auto* remove = uitest::findByClass(*editor->card(1), "bsf-remove");
  ASSERT_NE(remove, nullptr);
  uitest::clickMiddle(*remove);
  // Cards are numbered from 0 without gaps, so with two fields left card(2) is gone.
  ASSERT_TRUE(waitFor([&] { return editor->card(2) == nullptr; }));
  // The designer is the one open dialog, so no question was put on top of it.
  EXPECT_EQ(openDialogCount(), 1);
  EXPECT_EQ(idsOf(editor->fields()), (std::vector<std::string>{"aaaaaa", "cccccc"}));
  EXPECT_EQ(uitest::findLabel(editor->preview(), "标签未输入："), nullptr);
  EXPECT_NE(uitest::findLabel(*editor->card(1), "ID: cccccc"), nullptr);
  // The rebuilt cards still write to their own fields.
  Gtk::Entry* label = uitest::findEntry(*editor->card(1), "");
  ASSERT_NE(label, nullptr);
  label->set_text("每日推送");
  uitest::settle();
  EXPECT_NE(uitest::findLabel(editor->preview(), "每日推送："), nullptr);

  click(*editor, "保存");
  ASSERT_TRUE(waitFor([&] { return openDialog<BotSettingsFormEditor>() == nullptr; }));
  const ordered_json fields = lastSettingJson();
  EXPECT_EQ(idsOf(fields), (std::vector<std::string>{"aaaaaa", "cccccc"}));
  EXPECT_EQ(fields[0]["note"], ordered_json({{"by", "service"}})) << "unknown members stay";
  EXPECT_EQ(fields[0]["propsValue"].dump(), R"({"label":"城市","options":"北京#上海#天津"})");
  // The text typed into the rebuilt card reached the switch, which is now at position 1.
  EXPECT_EQ(fields[1]["propsValue"]["label"], "每日推送");
}

// A save can fail by an answer with a bad code or by an HTTP error. In each case the designer
// stays open with its field, so the owner can try again.
TEST_F(SettingsFormTest, DesignerKeepsItsEditsWhenTheSaveFails) {
  auto* editor = openEditor("[]");
  ASSERT_NE(editor, nullptr);
  // Adds an input, so there is an edit to lose; with an empty form the size check below would show
  // nothing.
  editor->addField(1);
  // The service's message is shown when it has one. An empty message and an error without a body
  // both give the designer's own text.
  const struct {
    bool http;
    const char* msg;
    const char* toast;
  } cases[] = {{false, "表单内容过长", "表单内容过长"}, {false, "", "保存失败"}, {true, "", "保存失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    // Clears the toast of the row before. The second and third rows expect the same text, so an
    // old toast would end the wait too early.
    overlay_->closeAll();
    if (c.http) {
      forms_->failWithBody(standin::kEditSettingJsonEndpoint, 500, "");
    } else {
      forms_->failWithCode(standin::kEditSettingJsonEndpoint, 0, c.msg);
    }
    click(*editor, "保存");
    ASSERT_TRUE(waitFor([&] { return toasted(c.toast); }));
    EXPECT_FALSE(overlay_->loadingShown());
    // Comparing the pointers shows that it is the same designer, not a new one opened in its
    // place.
    ASSERT_EQ(openDialog<BotSettingsFormEditor>(), editor);
    EXPECT_EQ(editor->fields().size(), 1u);
  }
  // The stored record never got the member, so none of the failed saves reached it.
  EXPECT_EQ(bots_->bots()[0].count("settingJson"), 0u);
}

// Checks that the preview draws a control for the types of the demo form, then takes pictures of
// the top and the end of the designer in both palettes.
TEST_F(SettingsFormTest, DesignerWithAllSixTypes) {
  auto* editor = openEditor(standin::demoBotSettingsForm());
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->fields().size(), 6u);
  EXPECT_EQ(shownRadios(editor->preview()).size(), 3u);
  EXPECT_EQ(checkBoxes(editor->preview()).size(), 4u);
  auto combos = widgetsOf<Gtk::ComboBoxText>(editor->preview());
  ASSERT_EQ(combos.size(), 1u);
  // The preview's select has nothing chosen and shows its placeholder. The member's dialog is
  // different: it shows the first choice at once.
  EXPECT_EQ(combos[0]->get_active_row_number(), -1);
  EXPECT_EQ(combos[0]->get_entry()->get_placeholder_text(), "请选择");
  EXPECT_NE(uitest::findEntry(editor->preview(), "例如 上海"), nullptr);
  auto* scroller = widgetsOf<Gtk::ScrolledWindow>(*editor).front();
  auto toEnd = [&] {
    auto adjustment = scroller->get_vadjustment();
    // GTK limits the value to the upper bound less the page size, so passing the upper bound
    // scrolls to the very end.
    adjustment->set_value(adjustment->get_upper());
    uitest::settle();
  };
  uitest::writeSnapshot(*editor, "bots/settings_form_designer_light", 0xFFFFFFFF);
  toEnd();
  uitest::writeSnapshot(*editor, "bots/settings_form_designer_preview_light", 0xFFFFFFFF);
  // The designer is still at its end here, so the dark picture of the preview comes first and the
  // scroll back to the top follows.
  useDark();
  uitest::writeSnapshot(*editor, "bots/settings_form_designer_preview_dark", 0xFF111827);
  scroller->get_vadjustment()->set_value(0);
  uitest::settle();
  uitest::writeSnapshot(*editor, "bots/settings_form_designer_dark", 0xFF111827);
}

// One form with eight fields covers the rules for defaults, saved values, repeated choices and an
// unknown type. The test changes some controls, saves, and compares the complete text that is
// handed back.
TEST_F(SettingsFormTest, DialogShowsEachTypeAndSavesTheRecords) {
  forms_->setForm("300001",
                  R"([{"id":"city","type":"input","propsValue":{"label":"城市","defaultValue":"北京"}},)"
                  R"({"id":"note","type":"input","propsValue":{"label":"备注","defaultValue":"无"}},)"
                  R"({"id":"push","type":"switch","propsValue":{"label":"推送","defaultValue":"1"}},)"
                  R"({"id":"pick","type":"select","propsValue":{"label":"地区","options":"北京#上海#天津"}},)"
                  R"({"id":"same","type":"select","propsValue":{"label":"重复","options":"a#b#a"}},)"
                  R"({"id":"tone","type":"radio","propsValue":{"label":"语气","options":"简洁#详细"}},)"
                  R"({"id":"many","type":"checkbox","propsValue":{"label":"城市们","options":"北京#上海#天津"}},)"
                  R"({"id":"vol","type":"slider","propsValue":{"label":"音量"}}])");
  // An empty text is saved for "note", whose default is not empty. The saved one has to win, so
  // the default must not come back.
  forms_->setSaved("300001", kFormGroup, kMemberToken, {{"note", {{"value", ""}}}});
  auto* dialog = openForm("300001");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->loaded());
  EXPECT_TRUE(dialog->saveButton().get_sensitive());
  // Row 7 exists and row 8 does not: each of the eight definitions has its row, also the slider,
  // which the dialog has no control for.
  ASSERT_NE(dialog->row(7), nullptr);
  EXPECT_EQ(dialog->row(8), nullptr);
  EXPECT_EQ(widgetsOf<Gtk::Entry>(*dialog->row(0))[0]->get_text(), "北京");
  EXPECT_EQ(widgetsOf<Gtk::Entry>(*dialog->row(1))[0]->get_text(), "") << "a saved empty text";
  EXPECT_TRUE(widgetsOf<Gtk::Switch>(*dialog->row(2))[0]->get_active());
  // Shown but not picked: the record saved below has this text as selectValue and still -1 as
  // selectIndex.
  EXPECT_EQ(widgetsOf<Gtk::ComboBoxText>(*dialog->row(3))[0]->get_active_text(), "北京");
  for (auto* r : shownRadios(*dialog->row(5))) EXPECT_FALSE(r->get_active());
  EXPECT_NE(uitest::findLabel(*dialog->row(7), "音量"), nullptr);

  // The second "a" is the first position of "a".
  auto* same = widgetsOf<Gtk::ComboBoxText>(*dialog->row(4))[0];
  // The options are "a#b#a". Picking position 2 stores the first "a", and the control moves to
  // position 0 to agree with the record.
  same->set_active(2);
  uitest::settle();
  EXPECT_EQ(same->get_active_row_number(), 0);
  auto boxes = checkBoxes(*dialog->row(6));
  ASSERT_EQ(boxes.size(), 3u);
  // Ticked from the back to the front, yet the saved values below come in the order of the
  // choices.
  boxes[2]->set_active(true);
  boxes[0]->set_active(true);
  widgetsOf<Gtk::Entry>(*dialog->row(0))[0]->set_text("上海");
  uitest::settle();

  click(*dialog, bots::kSettingsFormSaveText);
  // There is no wait here: the form is handed back during the click itself, before the dialog is
  // seen to close.
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_TRUE(waitFor([&] { return openDialog<BotSettingsFormDialog>() == nullptr; }));
  // The records come in the order of the definitions, keyed by id. Untouched fields are included
  // with their default or empty values, and the slider has its label but no value.
  EXPECT_EQ(saved_[0],
            R"({"city":{"id":"city","type":"input","label":"城市","value":"上海"},)"
            R"("note":{"id":"note","type":"input","label":"备注","value":""},)"
            R"("push":{"id":"push","type":"switch","label":"推送","value":true},)"
            R"("pick":{"id":"pick","type":"select","label":"地区","selectIndex":-1,"selectValue":"北京"},)"
            R"("same":{"id":"same","type":"select","label":"重复","selectIndex":0,"selectValue":"a"},)"
            R"("tone":{"id":"tone","type":"radio","label":"语气","selectIndex":-1,"selectValue":""},)"
            R"("many":{"id":"many","type":"checkbox","label":"城市们",)"
            R"("selectStatus":[true,false,true],"selectValues":["北京","天津"]},)"
            R"("vol":{"id":"vol","type":"slider","label":"音量"}})");
  EXPECT_TRUE(service_->requestsTo(standin::kSendSettingJsonEndpoint).empty())
      << "the caller sends";
  // The load asks for one bot in one chat, and nothing else is in the body.
  EXPECT_EQ(jsonBodies(standin::kUserSettingsJsonEndpoint).back(),
            nlohmann::json({{"botId", "300001"}, {"chatId", kFormGroup}}));

  // "关 闭" hands back nothing.
  dialog = openForm("300001");
  ASSERT_NE(dialog, nullptr);
  click(*dialog, bots::kSettingsFormCloseText);
  EXPECT_TRUE(waitFor([&] { return openDialog<BotSettingsFormDialog>() == nullptr; }));
  // Still the one entry from the save above.
  EXPECT_EQ(saved_.size(), 1u);
}

// The owner may change the options after a member has saved. This test stores values that no
// longer fit and checks what is shown and what a new save writes.
TEST_F(SettingsFormTest, DialogMatchesSavedChoicesToTheCurrentOptions) {
  forms_->setForm("300001",
                  R"([{"id":"many","type":"checkbox","propsValue":{"options":"北京#上海#天津"}},)"
                  R"({"id":"tone","type":"radio","propsValue":{"options":"简洁#详细"}},)"
                  R"({"id":"pick","type":"select","propsValue":{"options":"北京#上海"}}])");
  // None of the three fits its options: one status for three boxes, index 5 for two radio choices,
  // and a select whose index is in range but whose text is not among the choices.
  forms_->setSaved("300001", kFormGroup, kMemberToken,
                   {{"many", {{"selectStatus", {true}}}},
                    {"tone", {{"selectIndex", 5}, {"selectValue", "旧的"}}},
                    {"pick", {{"selectIndex", 1}, {"selectValue", "深圳"}}}});
  auto* dialog = openForm("300001");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->loaded());
  auto boxes = checkBoxes(*dialog->row(0));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[0]->get_active());
  EXPECT_FALSE(boxes[1]->get_active());
  // The second box had no saved status. Ticking it works because the status list was first filled
  // up to three entries.
  boxes[1]->set_active(true);
  for (auto* r : shownRadios(*dialog->row(1))) EXPECT_FALSE(r->get_active());
  // The select goes by its saved text, not by its index. The text is not offered any more, so the
  // first choice is shown.
  EXPECT_EQ(widgetsOf<Gtk::ComboBoxText>(*dialog->row(2))[0]->get_active_text(), "北京");
  dialog->saveForm();
  ASSERT_EQ(saved_.size(), 1u);
  const ordered_json form = ordered_json::parse(saved_[0]);
  EXPECT_EQ(form["many"]["selectStatus"], ordered_json({true, true, false}));
  EXPECT_EQ(form["many"]["selectValues"], ordered_json({"北京", "上海"}));
  EXPECT_EQ(form["tone"]["selectIndex"], 5) << "kept as saved until the member picks";
  EXPECT_EQ(form["pick"]["selectValue"], "北京");
  // Showing the first choice replaced the text but not the index, so the record keeps the saved 1
  // until the member picks.
  EXPECT_EQ(form["pick"]["selectIndex"], 1);
}

// Saving before the load is done, or after it failed, would hand back a form without the member's
// values. The button is disabled and saveForm itself does nothing in these states, and both are
// checked.
TEST_F(SettingsFormTest, DialogSavesOnlyAfterASuccessfulLoad) {
  forms_->setForm("300001", R"([{"id":"tone","type":"radio","propsValue":{"options":"a#b"}}])");
  // The delay holds the answer back long enough to look at the dialog while it is still loading.
  forms_->setDelay(standin::kUserSettingsJsonEndpoint, std::chrono::milliseconds(1500));
  auto* dialog = openForm("300001", false);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->loading());
  EXPECT_FALSE(dialog->saveButton().get_sensitive());
  // Called directly, because a click on the disabled button would not reach this check inside the
  // method.
  dialog->saveForm();
  EXPECT_TRUE(saved_.empty());
  ASSERT_TRUE(waitFor([&] { return openDialog<BotSettingsFormDialog>()->loaded(); }));
  EXPECT_TRUE(openDialog<BotSettingsFormDialog>()->saveButton().get_sensitive());
  openDialog<BotSettingsFormDialog>()->closeForm();
  uitest::settle();
  // The delay would otherwise slow down each load in the loop below.
  forms_->setDelay(standin::kUserSettingsJsonEndpoint, std::chrono::milliseconds(0));

  // The rows fail at different steps: the request, the parsing, the type of settingsJson, the
  // missing data, and the conversion of a saved value.
  const struct {
    const char* what;
    int status;
    const char* body;  // null: the form with a saved member of the wrong type
  } failures[] = {
      {"request error", 500, ""},
      {"not JSON", 200, "<html>"},
      {"settingsJson as text", 200, R"({"code":1,"data":{"settingsJson":"[]"}})"},
      {"no data", 200, R"({"code":0,"msg":"无权限"})"},
      {"wrong saved type", 0, nullptr},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    // A failure set by the row before would hide the next one. The last row in particular needs
    // the normal answer back, since its fault lies in the saved value.
    forms_->clearFailures();
    if (f.body) {
      forms_->failWithBody(standin::kUserSettingsJsonEndpoint, f.status, f.body);
    } else {
      // The index is saved as the text "1". The model throws BotSettingsFormError for that, and
      // the dialog has to turn it into a failed load.
      forms_->setSaved("300001", kFormGroup, kMemberToken, {{"tone", {{"selectIndex", "1"}}}});
    }
    dialog = openForm("300001");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->loadFailed());
    EXPECT_FALSE(dialog->saveButton().get_sensitive());
    // A failed load shows its message and not a partly built form.
    EXPECT_EQ(dialog->row(0), nullptr) << "no rows";
    EXPECT_NE(uitest::findLabel(*dialog, bots::kSettingsFormLoadFailed), nullptr);
    dialog->saveForm();
    EXPECT_TRUE(saved_.empty());
    click(*dialog, bots::kSettingsFormCloseText);
    // The next row searches for an open dialog again, so this one must be gone first.
    ASSERT_TRUE(waitFor([&] { return openDialog<BotSettingsFormDialog>() == nullptr; }));
  }
  EXPECT_TRUE(saved_.empty());
}

TEST_F(SettingsFormTest, DialogPictures) {
  forms_->setForm("300001", standin::demoBotSettingsForm());
  // With some saved boxes and a saved choice, the pictures show chosen controls and not just an
  // untouched form.
  forms_->setSaved("300001", kFormGroup, kMemberToken,
                   {{"poiuyt", {{"selectStatus", {true, false, true}}}},
                    {"qwerty", {{"selectIndex", 1}, {"selectValue", "详细"}}}});
  auto* dialog = openForm("300001");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->loaded());
  uitest::writeSnapshot(*dialog, "bots/settings_form_dialog_light", 0xFFFFFFFF);
  useDark();
  uitest::writeSnapshot(*dialog, "bots/settings_form_dialog_dark", 0xFF111827);
}

// What the group's bot list does with the saved form.
core::Task<void> sendForGroup(std::string botId, std::string text, bool* sent) {
  // The task is started detached and goes on after the callback has returned, so the id and the
  // text are taken by value and live in the coroutine. The flag is a pointer into the fixture and
  // has to stay valid until the request ends; it is set after the request has been awaited.
  nlohmann::ordered_json body = {{"id", botId}, {"groupId", kFormGroup}, {"settingJson", text}};
  auto request =
      core::ApiClient::instance().json().postJson(standin::kSendSettingJsonEndpoint, std::move(body));
  co_await std::move(request);
  *sent = true;
}

// The demo service of `make run` with the slots start-up fills.
class SettingsFormDemoTest : public BotsEnv {
 protected:
  void SetUp() override {
    BotsEnv::SetUp();
    if (IsSkipped()) return;
    // The demo data supplies the bots and forms. The install call then fills the slot that
    // openThroughSlot uses, as start-up does.
    standin::installDemoData(*service_);
    bots::install();
  }
  void TearDown() override {
    // The slot is shared by the whole program. Emptying it keeps the form opener installed here
    // out of later tests.
    app::botSettingsFormSlot() = {};
    BotsEnv::TearDown();
  }
  nlohmann::json consoleRecord(const std::string& botId) {
    // Asks the service anew on each call, so the result shows what is stored now and not what a
    // view still holds. A refused list and an unknown id both give null, which is why the test
    // checks is_object().
    auto mine = bots::myBotsOf(core::blockOn(bots::getMyBots()));
    if (mine) {
      for (auto& record : *mine) {
        if (bots::recordText(record, "botId") == botId) return record;
      }
    }
    return nullptr;
  }
  // Opens the form the way other features do, through the slot and not through the bots code. Null
  // means that the slot is empty or that the load did not end in time.
  BotSettingsFormDialog* openThroughSlot(const std::string& botId) {
    auto& slot = app::botSettingsFormSlot();
    if (!slot.open) return nullptr;
    // The callback keeps its own copy of the id because it runs at the save, long after this
    // function has returned.
    slot.open(&window_->window(), *container_, kFormGroup, botId,
              [this, botId](const std::string& text) {
                sendForGroup(botId, text, &sent_).detach();
              });
    uitest::settle();
    if (!waitFor([&] {
          auto* d = openDialog<BotSettingsFormDialog>();
          return d && !d->loading();
        })) {
      return nullptr;
    }
    return openDialog<BotSettingsFormDialog>();
  }
  // Set by sendForGroup when the request is done, and not cleared again; the test saves through
  // the slot once.
  bool sent_ = false;
};

// Follows one form through both roles: the owner changes it in the console, a member fills it in
// for a group, and a second opening reads the values back from the service. The steps depend on
// each other, so a failed one ends the test.
TEST_F(SettingsFormDemoTest, DesignedInTheConsoleFilledInByAMember) {
  nlohmann::json record = consoleRecord(kFormBot);
  ASSERT_TRUE(record.is_object());
  bots::openBotDeveloperSettings(*page_, record);
  auto* settings = openDialog<bots::BotDeveloperSettingsPage>();
  ASSERT_NE(settings, nullptr);
  settings->openBotSettingsForm();  // the card "配置机器人设置"
  ASSERT_TRUE(waitFor([&] { return openDialog<BotSettingsFormEditor>() != nullptr; }));
  auto* editor = openDialog<BotSettingsFormEditor>();
  ASSERT_EQ(editor->fields().size(), 6u);
  // The owner relabels the text box and adds a select.
  Gtk::Entry* label = widgetsOf<Gtk::Entry>(*editor->card(1))[0];
  ASSERT_EQ(label->get_text(), "默认城市");
  label->set_text("所在城市");
  editor->addField(5);
  uitest::settle();
  // A new field goes to the end: after six fields its position is 6, which is also its row in the
  // member's dialog.
  const std::size_t added = editor->fields().size() - 1;
  widgetsOf<Gtk::Entry>(*editor->card(added))[0]->set_text("单位");
  // A select has two property boxes, the label and then the options text. The hash makes two
  // choices, at positions 0 and 1.
  widgetsOf<Gtk::Entry>(*editor->card(added))[1]->set_text("摄氏#华氏");
  click(*editor, "保存");
  ASSERT_TRUE(waitFor([&] { return openDialog<BotSettingsFormEditor>() == nullptr; }));
  EXPECT_TRUE(toasted("保存成功"));
  // The record is read again from the service: six demo fields and the added select.
  EXPECT_EQ(bots::settingFieldsOf(consoleRecord(kFormBot)).size(), 7u);

  // A member of the group fills it in; the group's list sends it.
  auto* dialog = openThroughSlot(kFormBot);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->loaded());
  ASSERT_NE(dialog->row(6), nullptr);
  EXPECT_NE(uitest::findLabel(*dialog->row(1), "所在城市"), nullptr);
  widgetsOf<Gtk::Entry>(*dialog->row(1))[0]->set_text("杭州");
  widgetsOf<Gtk::ComboBoxText>(*dialog->row(6))[0]->set_active(1);
  // Ticks the second box only, so the check after opening again can tell a kept position from a
  // moved one.
  checkBoxes(*dialog->row(3))[1]->set_active(true);
  uitest::settle();
  click(*dialog, bots::kSettingsFormSaveText);
  // Both conditions are needed. The dialog can close while the request is still on its way, and a
  // second opening before its end could load the old values.
  ASSERT_TRUE(waitFor([&] { return sent_ && openDialog<BotSettingsFormDialog>() == nullptr; }));

  // Opened again, it shows what was saved for the group.
  dialog = openThroughSlot(kFormBot);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->loaded());
  EXPECT_EQ(widgetsOf<Gtk::Entry>(*dialog->row(1))[0]->get_text(), "杭州");
  // The saved text is still among the options, so the pick itself is shown and not the first
  // choice.
  EXPECT_EQ(widgetsOf<Gtk::ComboBoxText>(*dialog->row(6))[0]->get_active_text(), "华氏");
  EXPECT_TRUE(checkBoxes(*dialog->row(3))[1]->get_active());
  EXPECT_FALSE(checkBoxes(*dialog->row(3))[0]->get_active());
  // Closed without a save, so that the search for the next bot's dialog cannot find this one.
  dialog->closeForm();
  uitest::settle();

  // The code assistant's saved boxes are fewer than its options now.
  dialog = openThroughSlot("300004");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->loaded());
  auto boxes = checkBoxes(*dialog->row(0));
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_TRUE(boxes[0]->get_active());
  EXPECT_TRUE(boxes[1]->get_active());
  // The saved status list ends before this position, and a missing entry is shown as not ticked.
  EXPECT_FALSE(boxes[3]->get_active());
}

}  // namespace
}  // namespace botstest
