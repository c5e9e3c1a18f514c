// The composer field's world: a fresh container with an open chat, the stand-in service
// for members, bots and sends, a window holding the field (and the mention popup), the
// inputInfo frames recorded, and key presses as the window system delivers them.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/proto/message_call.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/draft_mirror.h"
#include "features/composer/draft_sync.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/send_message.h"
#include "features/composer/views/composer_input_field.h"
#include "features/composer/views/mention_candidate_popup.h"
#include "features/conversations/current_chat.h"
#include "tests/support/loop.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_group_members.h"
#include "tests/support/standin_service.h"
#include "tests/support/synth_keys.h"
#include "tests/ui/support/ui_test.h"

namespace inputtest {

// The chat SetUp opens, and the one controllerOf() means when no id is given.
inline constexpr char kGroup[] = "g-1";

// One command as it reached the command sink, with its data kept as JSON for comparison.
struct Frame {
  std::string cmd;
  nlohmann::json data;
};

// Builds from the outside in: service and client settings, then the container with its open chat,
// then the window with the widgets. TearDown takes these apart in the opposite order, because the
// widgets refer to the container and pending sends refer to the service.
class InputFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    service = std::make_unique<standin::StandinService>();
    // Changes just the chat address and keeps the other settings. The API client is a singleton
    // that may already exist, so it has to be told to read the addresses again.
    core::Settings s = core::settings();
    s.chatApiBase = service->baseUrl();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::saveSessionToken("token-composer");
    core::deviceIdValue() = "device-test";
    members = std::make_unique<standin::GroupMembersStandin>(*service);
    lists = std::make_unique<standin::ComposerListsStandin>(*service);
    // Answers every send with success, so a test can look at the request without preparing a
    // reply.
    service->on("POST", composer::kSendMessagePath, [](const standin::RecordedRequest&) {
      proto::MsgSendResponse answer;
      answer.mutable_header()->set_code(proto::CS_SUCCESS);
      answer.set_sequence(1);
      return standin::Reply{.contentType = "application/x-protobuf",
                            .body = answer.SerializeAsString()};
    });
    composer::setCommandSinkForTesting(
        [this](const std::string& cmd, const nlohmann::ordered_json& d) {
          // The sink receives ordered JSON; going through text gives the plain kind, which the
          // tests index and compare by key.
          frames.push_back({cmd, nlohmann::json::parse(d.dump())});
        });
    container = std::make_unique<core::Container>();
    // Set explicitly, so the tests do not depend on the default or on a stored choice.
    container->get(composer::draftSyncProvider)->setEnabled(true);
    // The chat is opened before the widgets are built, so the field belongs to it from the start.
    openChat(kGroup, proto::CT_GROUP);
    window = std::make_unique<uitest::TestWindow>(900, 400);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    popup = Gtk::make_managed<composer::MentionCandidatePopup>(*container);
    field = Gtk::make_managed<composer::ComposerInputField>(*container);
    column->pack_start(*popup, Gtk::PACK_SHRINK);
    column->pack_end(*field, Gtk::PACK_SHRINK);
    window->setContent(*column);
    // Key presses are delivered to the focus widget, so typing would miss the field without this.
    field->textView()->grab_focus();
    uitest::settle();
  }

  void TearDown() override {
    // The field and the popup were built with a reference to the container, so they must go before
    // it does.
    window.reset();
    // Sends still waiting for their answer belong to this test's session: a new session
    // generation makes them drop the answer instead of reaching the container freed below.
    ++core::sessionGeneration;
    container.reset();
    // Lets the sends dropped above finish while the service and the command sink are still there.
    // The sink captures this fixture and is therefore cleared before the fixture goes.
    testsupport::drainLoop();
    composer::setCommandSinkForTesting({});
    members.reset();
    lists.reset();
    service.reset();
  }

  // Puts a new row in the current-chat provider, which is also how a test switches the field to
  // another chat.
  void openChat(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    container->get(conversations::currentChatProvider)->setState(row);
  }

  // Controllers are kept per chat id. Asking for a chat that is not open brings its controller
  // into being, which the draft tests use to have several at once.
  composer::MentionTextController& controllerOf(const std::string& chatId = kGroup) {
    return *container->get(composer::mentionTextControllerProvider, chatId);
  }

  void type(const std::string& text) {
    // Glib::ustring steps through characters and not bytes, so "你好 hi" becomes five key presses
    // although it takes nine bytes.
    for (gunichar c : Glib::ustring(text)) uitest::typeCharacter(window->window(), c);
    uitest::settle();
  }

  // A key with exactly these modifiers, press and release, to the focus widget.
  void press(guint keyval, guint state = 0) {
    testsupport::pressKey(window->window().get_window()->gobj(), keyval, state);
    uitest::settle();
  }

  // Decodes the recorded requests afresh on each call, in the order the service lists them, so it
  // can serve as a wait condition.
  std::vector<proto::MsgSendRequest> sends() const {
    std::vector<proto::MsgSendRequest> out;
    for (const auto& r : service->requestsTo(composer::kSendMessagePath)) {
      proto::MsgSendRequest m;
      m.ParseFromString(r.body);
      out.push_back(m);
    }
    return out;
  }

  // Counts inputInfo commands alone; other commands that reached the sink stay in frames and still
  // take up indexes there.
  int inputInfoFrames() const {
    int n = 0;
    for (const auto& f : frames) n += f.cmd == composer::kInputInfoCommand ? 1 : 0;
    return n;
  }

  bool waitFor(const std::function<bool()>& pred) {
    return testsupport::runLoopUntil(pred, std::chrono::seconds(20));
  }

  std::unique_ptr<standin::StandinService> service;
  std::unique_ptr<standin::GroupMembersStandin> members;
  std::unique_ptr<standin::ComposerListsStandin> lists;
  std::unique_ptr<core::Container> container;
  std::unique_ptr<uitest::TestWindow> window;
  // Plain pointers to managed widgets that the window's column owns; they must not be used once
  // TearDown has reset the window.
  composer::ComposerInputField* field = nullptr;
  composer::MentionCandidatePopup* popup = nullptr;
  std::vector<Frame> frames;
};

}  // namespace inputtest
