// The bot side of the composer in a window: the instruction popup over a stand-in message
// area, the menu bar and the input field of the open chat, against the stand-in's lists,
// send and menu-event endpoints. A bot chat with ordinary, direct-send and form
// instructions and a group listing two bots; the test-event slot records its calls.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/async/manual_clock.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/composer_input_install.h"
#include "features/composer/composer_lists.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/composer/views/bot_menu_bar.h"
#include "features/composer/views/composer_input_field.h"
#include "features/composer/views/instruction_popup.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/views/conversation_actions.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_menu_event.h"
#include "tests/support/standin_send.h"
#include "tests/support/standin_service.h"
#include "tests/support/synth_keys.h"
#include "tests/ui/support/ui_test.h"

namespace instructiontest {

inline constexpr char kBot[] = "b-1";
inline constexpr char kGroup[] = "g-1";
inline constexpr char kPeer[] = "p-1";

// The bot id is fixed to kBot; passing another botName changes the name field and nothing else.
inline proto::Instruction instruction(std::int64_t id, const std::string& name, int type,
                                      const std::string& desc = "",
                                      const std::string& defaultText = "",
                                      const std::string& botName = "WeatherBot") {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid(kBot);
  i.set_name(name);
  i.set_desc(desc);
  i.set_instructiontype(type);
  i.set_defaulttext(defaultText);
  i.set_botname(botName);
  return i;
}

// The menu id is derived from the numeric id, so 7 gives "m7". The status is left unset and reads
// as an empty string.
inline proto::Menu menuEntry(std::int64_t id, const std::string& name, int type,
                             const std::string& param = "", int action = 0) {
  proto::Menu m;
  m.set_id(id);
  m.set_botid(kBot);
  m.set_menuid("m" + std::to_string(id));
  m.set_name(name);
  m.set_menutype(type);
  m.set_param(param);
  m.set_menuaction(action);
  return m;
}

// A two-field form: a city box and a unit radio group.
inline constexpr char kCityForm[] =
    R"([{"id":"city","type":"input","propsValue":{"label":"城市","defaultValue":"北京"}},)"
    R"({"id":"unit","type":"radio","propsValue":{"label":"单位","options":"C#F"}}])";

// One call of the forwardToTestWebhook slot. The texts are copies that stay readable after the
// call has returned, and the instruction is kept as its id alone.
struct TestEventCall {
  std::string parentId, chatId, kind, text;
  std::int64_t instructionId = 0;
};

class InstructionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp here, yet googletest still runs TearDown, which then meets
    // holders that were never filled.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    // Pictures and pixels show the end of a style change, not a frame of its transition.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    service = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service);
    core::saveSessionToken("token-instructions");
    core::deviceIdValue() = "device-test";
    // The current user is a global that outlives the fixture, so fields set by an earlier test are
    // dropped before the id is set.
    core::currentUser.Clear();
    core::currentUser.set_userid("u-me");
    send = std::make_unique<standin::SendStandin>(*service);
    send->setPushBack(false);
    lists = std::make_unique<standin::ComposerListsStandin>(*service);
    events = std::make_unique<standin::MenuEventStandin>(*service);
    // The number after the name is the instruction type: 1 for the ordinary ones, 2 for the
    // direct-send ping, 5 for the form. The form has no definition yet; setForm puts the same five
    // again with one before the chat is opened.
    lists->putBotInstructions(
        kBot,
        {instruction(1, "help", 1, "帮助"), instruction(2, "hello", 1, "问候"),
         instruction(3, "ping", 2, "直接发送"), instruction(4, "weather", 1, "查天气", "北京"),
         instruction(5, "form", 5, "填写表单")});
    lists->putBotInstructions(kPeer, {});
    proto::Bot weather, code;
    weather.set_botid(kBot);
    weather.set_botname("WeatherBot");
    code.set_botid("b-2");
    code.set_botname("CodeBot");
    // Instruction 4 has no default text here, while in the bot chat the same id carries "北京".
    lists->putGroupBots(kGroup, {weather, code},
                        {instruction(4, "weather", 1, "查天气", "", "WeatherBot"),
                         instruction(21, "explain", 1, "解释代码", "", "CodeBot")},
                        {});
    composer::installComposerInput();
    // Assigned after the install, so that this recorder is what the slot holds when the widgets
    // run. It captures the fixture, which is why TearDown has to empty the slot.
    composer::composerInputSlots().forwardToTestWebhook =
        [this](core::Container&, const std::string& parentId, const std::string& chatId,
               const std::string& kind, const std::string& text, const proto::Instruction& i) {
          testEvents.push_back({parentId, chatId, kind, text, i.id()});
        };
    toasts = std::make_unique<app::ToastOverlay>();
    container = std::make_unique<core::Container>();
    setForm(kCityForm);
    // The current chat is set and its lists are asked for before the widgets exist, so popup, bar
    // and field are built on a chat that is already open.
    openChat(kBot, proto::CT_BOT);

    window = std::make_unique<uitest::TestWindow>(1000, 700);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    messageArea = Gtk::make_managed<Gtk::Overlay>();
    auto* ground = Gtk::make_managed<Gtk::Box>();
    // An overlay takes its size from its main child, not from the widgets laid over it, so this
    // empty box reserves the height the popup has to fit into.
    ground->set_size_request(-1, 380);
    messageArea->add(*ground);
    popup = Gtk::make_managed<composer::InstructionPopup>(*container);
    messageArea->add_overlay(*popup);
    bar = Gtk::make_managed<composer::BotMenuBar>(*container);
    field = Gtk::make_managed<composer::ComposerInputField>(*container);
    column->pack_start(*messageArea, Gtk::PACK_EXPAND_WIDGET);
    column->pack_start(*bar, Gtk::PACK_SHRINK);
    column->pack_start(*field, Gtk::PACK_SHRINK);
    window->setContent(*column);
    // Typed characters are sent to the window and reach whichever widget has the focus, so the
    // text view must hold it before a test types.
    field->textView()->grab_focus();
    uitest::settle();
  }

  void TearDown() override {
    composer::closeMenuDropDown();
    window.reset();
    ++core::sessionGeneration;
    container.reset();
    testsupport::drainLoop();
    composer::composerInputSlots().forwardToTestWebhook = nullptr;
    toasts.reset();
    events.reset();
    lists.reset();
    send.reset();
    service.reset();
  }

  // The bot's form instruction with this definition.
  void setForm(const std::string& definition) {
    auto form = instruction(5, "form", 5, "填写表单");
    form.set_customjson(definition);
    lists->putBotInstructions(
        kBot, {instruction(1, "help", 1, "帮助"), instruction(2, "hello", 1, "问候"),
               instruction(3, "ping", 2, "直接发送"),
               instruction(4, "weather", 1, "查天气", "北京"), form});
  }

  // Opens the chat and waits for its lists, as the chat page's opening does.
  void openChat(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    container->get(conversations::currentChatProvider)->setState(row);
    loadLists(chatId, type);
  }

  // The load is started without a handle to wait on, so its progress is read from the request log:
  // with one request logged before, the wait ends when there are two, and draining the loop then
  // lets the answer be handled.
  void loadLists(const std::string& chatId, proto::ChatType type) {
    // Both kinds are added up because a bot chat asks for instructions and a group for its bot
    // list; one sum serves either.
    const auto asked = [&] {
      return lists->requestedIds(standin::ListKind::instructions).size() +
             lists->requestedIds(standin::ListKind::groupBots).size();
    };
    // Counted before the load starts; otherwise a reload could be taken as sent on the strength of
    // an earlier request.
    const auto before = asked();
    composer::loadInstructionsAndMenus(*container, chatId, type);
    // A one-to-one chat asks for nothing, so the wait below would never see its condition met.
    if (type == proto::CT_P2P) return;
    testsupport::runLoopUntil([&] { return asked() > before; });
    testsupport::drainLoop();
  }

  // The controller is kept per chat id. The reference is good only while the container holds the
  // controller, so it must not be used after TearDown.
  composer::MentionTextController& controllerOf(const std::string& chatId = kBot) {
    return *container->get(composer::mentionTextControllerProvider, chatId);
  }
  const proto::Instruction& chosen() {
    return container->get(composer::selectedInstructionProvider)->get();
  }
  int highlighted() { return container->get(composer::selectedInstructionIndexProvider)->get(); }

  // Iterating a Glib::ustring yields whole characters, not bytes: "北京" is typed as two characters
  // although it takes six bytes in UTF-8.
  void type(const std::string& text) {
    for (gunichar c : Glib::ustring(text)) uitest::typeCharacter(window->window(), c);
    uitest::settle();
  }
  void press(guint keyval, guint state = 0) {
    testsupport::pressKey(window->window().get_window()->gobj(), keyval, state);
    uitest::settle();
  }
  // Lets the window's frame clock run two frames: new styles are computed there.
  void waitFrames() {
    int frames = 0;
    // The unary plus turns the captureless lambda into the plain function pointer that GTK
    // expects, so the counter has to travel through the data pointer.
    const guint id = gtk_widget_add_tick_callback(
        GTK_WIDGET(window->window().gobj()),
        +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
          ++*static_cast<int*>(data);
          return G_SOURCE_CONTINUE;
        },
        &frames, nullptr);
    testsupport::runLoopUntil([&] { return frames >= 2; });
    // The callback writes to a local variable, so it must be removed before this function returns.
    gtk_widget_remove_tick_callback(GTK_WIDGET(window->window().gobj()), id);
    uitest::settle();
  }

  // A click on a candidate row; clicks one after the other land apart, so that the list
  // does not take them for a double click.
  void clickRow(int index) {
    // A missing row ends this helper only; the calling test goes on with the failure recorded.
    Gtk::Widget* row = popup->row(index);
    ASSERT_NE(row, nullptr) << "row " << index;
    // The x position alternates between 40 and 160: click 0 lands at 40, click 1 at 160, click 2
    // at 40 again.
    uitest::clickAt(*row, 40 + 120 * (rowClicks++ % 2), row->get_allocated_height() / 2);
  }
  int rowClicks = 0;
  // The field emptied and the popup closed, as after a send.
  void resetField(const std::string& chatId = kBot) {
    // Only the controller belongs to the given chat. The candidates, the chosen instruction and
    // the last delivered text are held once for the whole container, so they are reset whichever
    // chat is named.
    controllerOf(chatId).clear();
    composer::clearInstructionCandidates(*container);
    composer::clearSelectedInstruction(*container);
    container->get(composer::lastDeliveredTextProvider)->set("");
    uitest::settle();
  }

  // Compares with the size of the whole request log, so after one logged send the next is awaited
  // with 2, not 1.
  bool waitSends(std::size_t n) {
    return testsupport::runLoopUntil([&] { return send->requests().size() >= n; });
  }
  void quote(const std::string& chatId, const std::string& msgId) {
    composer::QuotedMessage q;
    q.msgId = msgId;
    q.preview = "Amy: 你好";
    container->get(composer::quotedMessageProvider, chatId)->setState(q);
  }

  // Declared first and therefore destroyed last, so the manual clock is in place before SetUp runs
  // and until the other members are gone.
  core::ScopedManualClock clock;
  std::unique_ptr<standin::StandinService> service;
  std::unique_ptr<standin::SendStandin> send;
  std::unique_ptr<standin::ComposerListsStandin> lists;
  std::unique_ptr<standin::MenuEventStandin> events;
  std::unique_ptr<app::ToastOverlay> toasts;
  std::unique_ptr<core::Container> container;
  std::unique_ptr<uitest::TestWindow> window;
  // These four are managed widgets owned by the window's widget tree; the pointers dangle once
  // TearDown has reset the window.
  Gtk::Overlay* messageArea = nullptr;
  composer::InstructionPopup* popup = nullptr;
  composer::BotMenuBar* bar = nullptr;
  composer::ComposerInputField* field = nullptr;
  std::vector<TestEventCall> testEvents;
};

}  // namespace instructiontest
