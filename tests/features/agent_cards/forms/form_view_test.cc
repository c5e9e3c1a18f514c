// A form card on screen, driven by keys and clicks: fields and choices write the data
// model, data changes set the controls, a failing check shows its message and disables the
// button, and the press reports the form's values to the stand-in service. Snapshots of the
// form in both brightnesses.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scale.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/agent_cards/views/a2ui_media.h"
#include "features/agent_cards/views/a2ui_message_bubble.h"
#include "features/chat/message_list.h"
#include "features/conversations/current_chat.h"
#include "tests/app/app_test_env.h"
#include "tests/core/async/log_capture.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"
#include "tests/integration/secrets/secret_scan.h"
#include "tests/support/loop.h"
#include "tests/support/standin_agent_report.h"
#include "tests/ui/support/ui_test.h"

namespace {

using agent_cards::A2uiMessageBubble;
using nlohmann::json;

constexpr char kFormChat[] = "300007";

// Three messages in one text: create the surface, describe its components, fill the data model.
// Each input is bound to a path under /f, and the button's check and action context read the same
// paths. The check is an "and" of a required name and the agree flag. The pattern's backslash is
// doubled for JSON, not for C++, because the literal is raw.
std::string formText() {
  return "请填写：" + cardtest::createSurface("f") +
         R"({"version":"v0.9","updateComponents":{"surfaceId":"f","components":[)"
         R"({"id":"root","component":"Column","children":["name","code","agree","topics","size","sum","send"]},)"
         R"({"id":"name","component":"TextField","label":"姓名","value":{"path":"/f/name"}},)"
         R"({"id":"code","component":"TextField","label":"口令","variant":"obscured","value":{"path":"/f/code"},"validationRegexp":"^(?=.*\\d)(?=.*[a-z]).{6,}$"},)"
         R"({"id":"agree","component":"CheckBox","label":"同意条款","value":{"path":"/f/agree"}},)"
         R"({"id":"topics","component":"ChoicePicker","label":"话题","variant":"multipleSelection","options":[{"label":"AI","value":"ai"},{"label":"Web","value":"web"},{"label":"DB","value":"db"}],"value":{"path":"/f/topics"}},)"
         R"({"id":"size","component":"ChoicePicker","label":"尺码","displayStyle":"chips","options":[{"label":"M","value":"m"},{"label":"L","value":"l"}],"value":{"path":"/f/size"}},)"
         R"({"id":"sum","component":"Text","text":{"call":"formatString","args":{"value":"已选 ${/f/size}"}}},)"
         R"({"id":"send","component":"Button","variant":"primary","child":"sendText",)"
         R"("checks":[{"condition":{"call":"and","args":{"values":[{"call":"required","args":{"value":{"path":"/f/name"}}},{"path":"/f/agree"}]}},"message":"请填写姓名并同意条款"}],)"
         R"("action":{"event":{"name":"form_submit","context":{"name":{"path":"/f/name"},"code":{"path":"/f/code"},"agree":{"path":"/f/agree"},"topics":{"path":"/f/topics"},"size":{"path":"/f/size"},"fixed":"v1"}}}},)"
         R"({"id":"sendText","component":"Text","text":"提交"}]}})"
         R"({"version":"v0.9","updateDataModel":{"surfaceId":"f","path":"/f","value":{"name":"","code":"","agree":false,"topics":[],"size":[]}}})";
}

class FormViewTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, before anything that needs a display is created.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    core::saveSessionToken("token-form");
    // Records what the card reports. It sits on the service inherited from the base fixture, so it
    // is released before the base is torn down.
    report_ = std::make_unique<standin::AgentReportStandin>(*service_, "100001");
    report_->setFollowUp(false);
    container_ = std::make_unique<core::Container>();
    window_ = std::make_unique<uitest::TestWindow>(520, 900);
    auto row = std::make_shared<conversations::ConversationItem>();
    // The same id serves as chat and as sender of the card, and the report is later checked for
    // both.
    row->chatId = kFormChat;
    row->chatType = proto::CT_BOT;
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there is nothing here to take down.
    if (!testsupport::haveDisplay()) return;
    // Widgets go before the container they refer to, with the loop drained in between, so that a
    // late callback does not meet a destroyed container.
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    report_.reset();
    // The palette is shared by the whole process, so a dark snapshot must not carry over into the
    // next test.
    ui::applyPalette(ui::ChatThemeMode::light);
    AppTest::TearDown();
  }

  // A test that shows more than one form passes different ids, so that each is a message of its
  // own. The bubble is managed by its parent, and callers must not delete it.
  A2uiMessageBubble* showForm(const std::string& msgId = "form-1") {
    auto& list = *container_->get(chat::messageListProvider, kFormChat);
    core::MessageItem m;
    m.msgId = msgId;
    m.senderId = kFormChat;
    m.contentType = proto::CONTENT_TYPE_A2UI;
    m.position = "left";
    m.senderType = proto::SENDER_TYPE_BOT;
    m.sequence = list.lastSequence() + 1;
    m.content.set_text(formText());
    list.addMessage(m);
    auto* bubble = Gtk::make_managed<A2uiMessageBubble>(*container_, m);
    window_->setContent(*bubble);
    testsupport::drainLoop();
    uitest::settle();
    return bubble;
  }

  // The input box whose label reads `label`.
  static Gtk::Widget* inputBox(Gtk::Widget& root, const std::string& label) {
    return uitest::findWidget(root, [&](Gtk::Widget& w) {
      if (!w.get_style_context()->has_class("a2ui-input")) return false;
      return uitest::findLabel(w, label) != nullptr ||
             uitest::findButton(w, label) != nullptr;
    });
  }
  // Finds the first widget of type W under root. With a text, W must also be a button with that
  // label, which covers check and toggle buttons since both derive from Button; a widget of
  // another kind then does not match.
  template <class W>
  static W* inside(Gtk::Widget& root, const std::string& text = "") {
    // The downcast is valid because the predicate accepts a widget only after the dynamic_cast to
    // W succeeded.
    return static_cast<W*>(uitest::findWidget(root, [&](Gtk::Widget& w) {
      auto* x = dynamic_cast<W*>(&w);
      if (!x) return false;
      if (text.empty()) return true;
      if (auto* b = dynamic_cast<Gtk::Button*>(&w)) return b->get_label() == text;
      return false;
    }));
  }
  // A label of that text on screen.
  static bool shown(Gtk::Widget& root, const std::string& text) {
    Gtk::Widget* label = uitest::findLabel(root, text);
    // Hidden pages and messages can stay in the widget tree, so finding the label is not enough;
    // it has to be mapped.
    return label && label->get_mapped();
  }
  // Sends real key presses, one for each byte, so the text must be ASCII. It adds to what is
  // there: "abcdef" followed by "1" leaves "abcdef1".
  void type(Gtk::Entry& entry, const std::string& text) {
    entry.grab_focus();
    entry.set_position(-1);  // focus selects the text: type after it instead
    uitest::settle();
    for (char c : text) uitest::typeCharacter(*window_, static_cast<gunichar>(c));
    uitest::settle();
  }
  // Returns a copy of the value at the path in surface "f", or JSON null if the path holds
  // nothing.
  json model(A2uiMessageBubble& b, const std::string& path) {
    const json* v = b.card()->controller().dataModel("f")->find(path);
    return v ? *v : json();
  }

  std::unique_ptr<standin::AgentReportStandin> report_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
};

// Runs one form from its blocked state to the report. The steps build on one another: the values
// entered along the way are the ones expected in the final body.
TEST_F(FormViewTest, InputsWriteTheModelChecksGateTheButtonAndThePressReportsTheForm) {
  auto* bubble = showForm();
  Gtk::Widget* nameBox = inputBox(*bubble, "姓名");
  ASSERT_NE(nameBox, nullptr);
  auto* name = inside<Gtk::Entry>(*nameBox);
  auto* sendBox = inputBox(*bubble, "提交");
  ASSERT_NE(sendBox, nullptr);
  auto* send = inside<Gtk::Button>(*sendBox);
  ASSERT_NE(send, nullptr);
  // A failing check: its message is shown, the button cannot be pressed.
  EXPECT_FALSE(send->get_sensitive());
  EXPECT_TRUE(shown(*sendBox, "请填写姓名并同意条款"));

  type(*name, "Li Ming");
  EXPECT_EQ(model(*bubble, "/f/name"), "Li Ming");
  EXPECT_FALSE(send->get_sensitive());  // still not agreed
  auto* agree = inside<Gtk::CheckButton>(*inputBox(*bubble, "同意条款"));
  uitest::clickMiddle(*agree);
  EXPECT_EQ(model(*bubble, "/f/agree"), true);
  EXPECT_TRUE(send->get_sensitive());
  EXPECT_FALSE(shown(*sendBox, "请填写姓名并同意条款"));

  // Choices: several ticks on a multiple selection, one of the chips at a time.
  Gtk::Widget* topics = inputBox(*bubble, "话题");
  uitest::clickMiddle(*inside<Gtk::CheckButton>(*topics, "AI"));
  uitest::clickMiddle(*inside<Gtk::CheckButton>(*topics, "DB"));
  // Ticks add up in a multiple selection, and the model keeps them as an array.
  EXPECT_EQ(model(*bubble, "/f/topics"), json({"ai", "db"}));
  Gtk::Widget* size = inputBox(*bubble, "尺码");
  uitest::clickMiddle(*inside<Gtk::ToggleButton>(*size, "M"));
  uitest::clickMiddle(*inside<Gtk::ToggleButton>(*size, "L"));
  // Choosing L replaced M, yet the value is still an array, now with one entry.
  EXPECT_EQ(model(*bubble, "/f/size"), json({"l"}));
  EXPECT_FALSE(inside<Gtk::ToggleButton>(*size, "M")->get_active());
  // The text is computed from the same path, so it follows the choice without an update message.
  EXPECT_NE(uitest::findLabel(*bubble, "已选 l"), nullptr);

  // What goes into the obscured field is reported with the form and nowhere else: not in
  // the log (where the action trace goes), not on standard output or error.
  testsupport::TempDir outputDir;
  secrets::OutputCapture capture(outputDir.path());
  testsupport::LogCapture log;
  // Capturing starts before the first key goes into the obscured field and ends after the report
  // has arrived, so the whole life of that value is covered.
  capture.start();
  // A look-ahead pattern: fails without a digit, passes with one.
  Gtk::Widget* codeBox = inputBox(*bubble, "口令");
  auto* code = inside<Gtk::Entry>(*codeBox);
  EXPECT_FALSE(code->get_visibility());
  // Six lower-case letters meet the length and the letter rule, so the missing digit is what
  // fails.
  type(*code, "abcdef");
  EXPECT_TRUE(shown(*codeBox, "格式不正确"));
  type(*code, "1");
  EXPECT_FALSE(shown(*codeBox, "格式不正确"));

  // A data change sets the control.
  bubble->card()->controller().dataModel("f")->set("/f/name", json("Wang"));
  uitest::settle();
  EXPECT_EQ(name->get_text(), "Wang");

  uitest::clickMiddle(*send);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !report_->reports().empty(); },
                                        std::chrono::seconds(10)));
  // Ends the capture before its output is read back below.
  capture.stop();
  // The complete value, typed in two parts, is the text searched for.
  const std::vector<secrets::Canary> typed = {{"obscured field", "abcdef1"}};
  EXPECT_EQ(secrets::findCanaries("standard output", capture.out(), typed),
            std::vector<std::string>{});
  EXPECT_EQ(secrets::findCanaries("standard error", capture.err(), typed),
            std::vector<std::string>{});
  EXPECT_EQ(secrets::findCanaries("log", log.text(), typed), std::vector<std::string>{});
  // Guards the search above: an empty log would contain no typed value either, so the trace must
  // be seen in it.
  EXPECT_NE(log.text().find("form_submit"), std::string::npos) << "the trace was not captured";
  const auto& body = report_->reports()[0];
  EXPECT_EQ(body["msgId"], "form-1");
  EXPECT_EQ(body["chatId"], kFormChat);
  EXPECT_EQ(body["senderId"], kFormChat);
  EXPECT_EQ(body["actionName"], "form_submit");
  EXPECT_EQ(body["sourceComponentId"], "send");
  // Paths have been replaced by their values and the literal "v1" passes through. The expected
  // keys are in alphabetical order, not in the order of the form's context, and equality of
  // ordered JSON takes the order into account.
  EXPECT_EQ(body["formContext"], nlohmann::ordered_json::parse(
                                     R"({"agree":true,"code":"abcdef1","fixed":"v1","name":"Wang",)"
                                     R"("size":["l"],"topics":["ai","db"]})"));
}

TEST_F(FormViewTest, TabsModalMediaAndTheOtherInputs) {
  std::vector<agent_cards::CardMedia> asked;
  agent_cards::cardMediaSlot() = [&](const agent_cards::CardMedia& m) -> Gtk::Widget* {
    asked.push_back(m);
    return Gtk::make_managed<Gtk::Label>("fake player");
  };
  auto& list = *container_->get(chat::messageListProvider, kFormChat);
  core::MessageItem m;
  m.msgId = "form-2";
  m.contentType = proto::CONTENT_TYPE_A2UI;
  m.position = "left";
  m.sequence = list.lastSequence() + 1;
  // The data model message comes last, so the second tab's title, the slider, the date and the
  // notes are set by an update that arrives after their components.
  m.content.set_text(
      cardtest::createSurface("f") +
      R"({"version":"v0.9","updateComponents":{"surfaceId":"f","components":[)"
      R"({"id":"root","component":"Column","children":["tabs","modal","video","audio","bad","slider","date","notes"]},)"
      R"({"id":"tabs","component":"Tabs","tabs":[{"title":"第一页","child":"p1"},{"title":{"path":"/t2"},"child":"p2"}]},)"
      R"({"id":"p1","component":"Text","text":"页一"},{"id":"p2","component":"Text","text":"页二"},)"
      R"({"id":"modal","component":"Modal","trigger":"open","content":"inside"},)"
      R"({"id":"open","component":"Button","child":"openText","action":{"event":{"name":"noop"}}},)"
      R"({"id":"openText","component":"Text","text":"详情"},{"id":"inside","component":"Text","text":"弹出内容"},)"
      R"({"id":"video","component":"Video","url":"https://cdn.example.com/v.mp4"},)"
      R"({"id":"audio","component":"AudioPlayer","url":"http://cdn.example.com/a.mp3","description":"播客"},)"
      R"({"id":"bad","component":"Video","url":"file:///etc/passwd"},)"
      R"({"id":"slider","component":"Slider","label":"音量","min":0,"max":10,"value":{"path":"/v"}},)"
      R"({"id":"date","component":"DateTimeInput","label":"日期","enableDate":true,"value":{"path":"/d"}},)"
      R"({"id":"notes","component":"TextField","label":"备注","variant":"longText","value":{"path":"/n"}}]}})"
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"f","path":"/","value":{"t2":"第二页","v":3,"d":"2026-01-02","n":"多行"}}})");
  list.addMessage(m);
  auto* bubble = Gtk::make_managed<A2uiMessageBubble>(*container_, m);
  window_->setContent(*bubble);
  testsupport::drainLoop();
  uitest::settle();
  // Tabs: one page at a time, titles bound.
  EXPECT_TRUE(shown(*bubble, "页一"));
  EXPECT_FALSE(shown(*bubble, "页二"));
  // The button is found by the title that the model supplied through /t2, which shows that the
  // binding has been resolved.
  auto* second = inside<Gtk::ToggleButton>(*bubble, "第二页");
  ASSERT_NE(second, nullptr);
  uitest::clickMiddle(*second);
  EXPECT_FALSE(shown(*bubble, "页一"));
  EXPECT_TRUE(shown(*bubble, "页二"));
  // Modal: the content opens from its trigger.
  // (The window reaches its popovers, the card does not.)
  EXPECT_EQ(uitest::findLabel(*bubble, "弹出内容"), nullptr);
  EXPECT_FALSE(shown(window_->window(), "弹出内容"));
  uitest::clickMiddle(*inside<Gtk::Button>(*inputBox(*bubble, "详情")));
  // The result is not checked here; the expectation that follows fails if the content has not
  // appeared within three seconds.
  testsupport::runLoopUntil([&] { return shown(window_->window(), "弹出内容"); },
                            std::chrono::seconds(3));
  EXPECT_TRUE(shown(window_->window(), "弹出内容"));
  // Media: http(s) addresses go to the player, others keep the item's box.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].url, "https://cdn.example.com/v.mp4");
  EXPECT_FALSE(asked[0].audio);
  EXPECT_TRUE(asked[1].audio);
  EXPECT_EQ(asked[1].description, "播客");
  EXPECT_TRUE(shown(*bubble, "不支持的媒体地址"));
  // Slider, date and long text follow their data both ways.
  auto* scale = inside<Gtk::Scale>(*inputBox(*bubble, "音量"));
  EXPECT_EQ(scale->get_value(), 3);
  // Moving the control must write back to /v, where the model had held 3.
  scale->set_value(7);
  EXPECT_EQ(model(*bubble, "/v"), 7.0);
  auto* date = inside<Gtk::Entry>(*inputBox(*bubble, "日期"));
  EXPECT_EQ(date->get_text(), "2026-01-02");
  auto* notes = inside<Gtk::TextView>(*inputBox(*bubble, "备注"));
  EXPECT_EQ(notes->get_buffer()->get_text(), "多行");
  notes->get_buffer()->set_text("第二行");
  EXPECT_EQ(model(*bubble, "/n"), "第二行");
  // Clears the slot before asked goes out of scope.
  agent_cards::cardMediaSlot() = {};
}

// Checks typed dates against their range and then uses the picker in its three forms: date, time
// and both. The date's lower limit is a literal, while its upper limit is bound to /max so that it
// can move during the test.
TEST_F(FormViewTest, DateTimeInputsPickFromTheirPickerAndKeepToTheirRange) {
  auto& list = *container_->get(chat::messageListProvider, kFormChat);
  core::MessageItem m;
  m.msgId = "form-dates";
  m.contentType = proto::CONTENT_TYPE_A2UI;
  m.position = "left";
  m.sequence = list.lastSequence() + 1;
  m.content.set_text(
      cardtest::createSurface("f") +
      R"({"version":"v0.9","updateComponents":{"surfaceId":"f","components":[)"
      R"({"id":"root","component":"Column","children":["date","time","both"]},)"
      R"({"id":"date","component":"DateTimeInput","label":"日期","enableDate":true,"min":"2026-01-01","max":{"path":"/max"},"value":{"path":"/d"}},)"
      R"({"id":"time","component":"DateTimeInput","label":"时间","enableTime":true,"value":{"path":"/t"}},)"
      R"({"id":"both","component":"DateTimeInput","label":"时刻","enableDate":true,"enableTime":true,"value":{"path":"/dt"}}]}})"
      R"({"version":"v0.9","updateDataModel":{"surfaceId":"f","path":"/","value":{"d":"2026-01-02","t":"","dt":"","max":"2026-12-31"}}})");
  list.addMessage(m);
  auto* bubble = Gtk::make_managed<A2uiMessageBubble>(*container_, m);
  window_->setContent(*bubble);
  testsupport::drainLoop();
  uitest::settle();
  auto* date = inside<Gtk::Entry>(*inputBox(*bubble, "日期"));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->get_text(), "2026-01-02");

  // Typed values: out of range, not a date, inside; a bound limit moves the range.
  struct Case {
    const char* typed;
    const char* error;  // "" for none
  };
  // The first lies one day before the minimum and the fourth one day after the maximum. The second
  // and third have the right shape but name no real day, which counts as a format error and not as
  // a range error.
  for (const Case& c : {Case{"2025-12-31", "超出可选范围"}, Case{"2026-02-30", "格式不正确"},
                        Case{"2026-13-01", "格式不正确"}, Case{"2027-01-01", "超出可选范围"},
                        Case{"2026-06-01", ""}}) {
    date->set_text(c.typed);
    uitest::settle();
    // A rejected value is still written to the model; the check shows a message but does not hold
    // the text back.
    EXPECT_EQ(model(*bubble, "/d"), c.typed);
    EXPECT_EQ(shown(*bubble, "超出可选范围"), std::string(c.error) == "超出可选范围") << c.typed;
    EXPECT_EQ(shown(*bubble, "格式不正确"), std::string(c.error) == "格式不正确") << c.typed;
  }
  // The typed 2026-06-01 was valid until now. Lowering the bound limit alone must bring the
  // message up.
  bubble->card()->controller().dataModel("f")->set("/max", json("2026-05-31"));
  uitest::settle();
  EXPECT_TRUE(shown(*bubble, "超出可选范围"));

  // The picker: a calendar writes the date, hour and minute the time.
  auto pick = [&](Gtk::Entry& entry, const std::function<void(Gtk::Widget&)>& choose) {
    // The signal carries an event, so a blank one is made for the emission and freed afterwards.
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    g_signal_emit_by_name(entry.gobj(), "icon-press", GTK_ENTRY_ICON_PRIMARY, press);
    gdk_event_free(press);
    uitest::settle();
    // Searches from the window, since popovers are not under the card. The checks on the related
    // entry and on being mapped tell this picker from those of the other inputs.
    Gtk::Widget* picker = uitest::findWidget(window_->window(), [&](Gtk::Widget& w) {
      auto* popover = dynamic_cast<Gtk::Popover*>(&w);
      return popover && popover->get_relative_to() == &entry && popover->get_mapped();
    });
    ASSERT_NE(picker, nullptr);
    choose(*picker);
    auto* ok = dynamic_cast<Gtk::Button*>(uitest::findButton(*picker, "确定"));
    ASSERT_NE(ok, nullptr);
    ok->clicked();
    uitest::settle();
  };
  pick(*date, [](Gtk::Widget& picker) {
    auto* calendar = static_cast<Gtk::Calendar*>(uitest::findWidget(
        picker, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Calendar*>(&w) != nullptr; }));
    ASSERT_NE(calendar, nullptr);
    // An input with the date alone must offer no hour and minute fields.
    EXPECT_EQ(uitest::findWidget(picker, [](Gtk::Widget& w) {
                return dynamic_cast<Gtk::SpinButton*>(&w) != nullptr;
              }),
              nullptr);
    // GtkCalendar counts months from 0, so 2 is March. The day, 15, is chosen once the month is
    // set.
    calendar->select_month(2, 2026);
    calendar->select_day(15);
    uitest::settle();
    EXPECT_FALSE(uitest::writeSnapshot(*static_cast<Gtk::Bin&>(picker).get_child(),
                                       "agent_cards/date_picker_light", 0xFFF3F4F6)
                     .empty());
  });
  // This date is before the lowered limit, 2026-05-31, so the range message goes away again.
  EXPECT_EQ(model(*bubble, "/d"), "2026-03-15");
  EXPECT_FALSE(shown(*bubble, "超出可选范围"));

  auto* time = inside<Gtk::Entry>(*inputBox(*bubble, "时间"));
  pick(*time, [](Gtk::Widget& picker) {
    std::vector<Gtk::SpinButton*> spins;
    // Returning false keeps the walk going until every spin button is collected, the hour first
    // and the minute second.
    uitest::findWidget(picker, [&](Gtk::Widget& w) {
      if (auto* spin = dynamic_cast<Gtk::SpinButton*>(&w)) spins.push_back(spin);
      return false;
    });
    ASSERT_EQ(spins.size(), 2u);
    spins[0]->set_value(8);
    spins[1]->set_value(5);
  });
  // Hour 8 and minute 5 are padded to two digits each.
  EXPECT_EQ(model(*bubble, "/t"), "08:05");

  auto* both = inside<Gtk::Entry>(*inputBox(*bubble, "时刻"));
  both->set_text("2026-04-01T09:30");
  pick(*both, [](Gtk::Widget& picker) {
    auto* calendar = static_cast<Gtk::Calendar*>(uitest::findWidget(
        picker, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Calendar*>(&w) != nullptr; }));
    ASSERT_NE(calendar, nullptr);
    guint y = 0, mo = 0, d = 0;
    calendar->get_date(y, mo, d);  // opened on the typed value
    EXPECT_EQ(y, 2026u);
    // Month 3 is April, counted from 0.
    EXPECT_EQ(mo, 3u);
    EXPECT_EQ(d, 1u);
    calendar->select_day(2);
  });
  // Only the day was changed in the picker; the month and the time typed before must survive the
  // confirmation.
  EXPECT_EQ(model(*bubble, "/dt"), "2026-04-02T09:30");
}

TEST_F(FormViewTest, SnapshotsOfTheForm) {
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    // Different message ids keep the two forms apart, so the second does not start with the state
    // of the first.
    auto* bubble = showForm(mode == ui::ChatThemeMode::dark ? "form-dark" : "form-light");
    // Name and size are filled in but the terms are not agreed to, so the pictures also show the
    // failed check and the disabled button.
    type(*inside<Gtk::Entry>(*inputBox(*bubble, "姓名")), "Li");
    uitest::clickMiddle(*inside<Gtk::ToggleButton>(*inputBox(*bubble, "尺码"), "M"));
    const bool dark = mode == ui::ChatThemeMode::dark;
    const std::string path = uitest::writeSnapshot(
        *bubble, dark ? "agent_cards/form_dark" : "agent_cards/form_light",
        dark ? 0xFF111827 : 0xFFF3F4F6);
    // An empty path counts as a snapshot that was not written.
    EXPECT_FALSE(path.empty());
  }
}

}  // namespace
