// The actions driven from the page: a refused switch stays where it was, the confirmations'
// texts, the stop button's label after restoring, "退出社区" going away, the drawer closing
// after clearing; pictures of a refused switch and of the confirmations.
#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/home/home_registry.h"
#include "app/toast/toast_overlay.h"
#include "tests/features/chat/info_actions/info_actions_env.h"
#include "ui/dialogs/action_confirm.h"
#include "ui/theme/palette.h"

namespace {

using infoactions::kBot;
using infoactions::kFriend;
using infoactions::kGroup;

// The helpers find controls by the text the user sees and look them up anew on each call, because
// the page may replace its widgets when the record changes. Rows and buttons are searched in the
// page's main panel, and dialog texts and answers in the topmost open dialog. A test shows the
// page with showOverToasts() or takes it from the drawer, and page_ must be set before any panel
// helper is used.
class InfoActionsPageTest : public infoactions::InfoActionsTest {
 protected:
  // The page over the toast layer, so that a picture shows both.
  void showOverToasts() {
    page_ = Gtk::make_managed<chat::ChatInfoPage>(*container_);
    // Aligned to the start, the page keeps its own width at the left instead of stretching over
    // the whole window.
    page_->set_halign(Gtk::ALIGN_START);
    toasts_->add(*page_);
    content_ = page_;
    replaceContent(*toasts_);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    if (content_) {
      // Dialogs are popped while content_ is still alive, since they are found through it; the
      // base does the same only when content_ is still set.
      for (auto& d : ui::openDialogs(*content_)) d->pop();
    }
    uitest::settle();
    // The page over the toast layer goes with the window; the layer stays for the fixture.
    if (page_ && page_->get_parent() == toasts_.get()) {
      static_cast<Gtk::Container&>(*toasts_).remove(*page_);
      delete page_;
      page_ = nullptr;
      content_ = nullptr;
    }
    InfoActionsTest::TearDown();
  }
  Gtk::Widget& panel() { return *page_->mainPanel(); }
  // Climbs from the label to its enclosing row and searches only that row, so another row's switch
  // is never returned. Gives null when the label is missing or no ancestor is a row.
  Gtk::Switch* switchOf(const std::string& title) {
    Gtk::Widget* label = uitest::findLabel(panel(), title);
    for (Gtk::Widget* w = label; w; w = w->get_parent()) {
      if (w->get_style_context()->has_class("chat-info-row")) {
        return dynamic_cast<Gtk::Switch*>(uitest::findWidget(
            *w, [](Gtk::Widget& x) { return dynamic_cast<Gtk::Switch*>(&x) != nullptr; }));
      }
    }
    return nullptr;
  }
  void tapRow(const std::string& title) {
    Gtk::Widget* label = uitest::findLabel(panel(), title);
    ASSERT_NE(label, nullptr) << title;
    // The nearest TapArea above the label is activated. A missing label or area fails the test,
    // but returns only from this helper.
    for (Gtk::Widget* w = label; w; w = w->get_parent()) {
      if (auto* tap = dynamic_cast<ui::TapArea*>(w)) {
        tap->activate();
        uitest::settle();
        return;
      }
    }
    FAIL() << title;
  }
  void click(const std::string& label) {
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(panel(), label));
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
    uitest::settle();
  }
  std::vector<std::string> dialogLabels() {
    std::vector<std::string> texts;
    auto q = question();
    if (!q) return texts;
    // The visitor always returns false, so the search never stops early and passes over the whole
    // dialog, collecting texts in the order it meets them.
    uitest::findWidget(*q->content(), [&](Gtk::Widget& w) {
      // The texts, not the buttons' labels.
      auto* l = dynamic_cast<Gtk::Label*>(&w);
      if (l && !dynamic_cast<Gtk::Button*>(l->get_parent())) texts.push_back(l->get_text());
      return false;
    });
    return texts;
  }
  void answer(const std::string& label) {
    auto q = question();
    ASSERT_NE(q, nullptr) << label;
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*q->content(), label));
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
    uitest::settle();
  }
  // Settles before each look, so that pending widget updates are applied and the condition may
  // search the panel again.
  bool waitFor(const std::function<bool()>& done) {
    const bool ok = testsupport::runLoopUntil([&] {
      uitest::settle();
      return done();
    });
    return ok;
  }
  std::string lastNameSent() {
    proto::GroupEditRequest sent;
    auto all = service_->requestsTo(standin::kEditGroupEndpoint);
    // With no request sent the message stays at its defaults and the name comes back empty.
    if (!all.empty()) sent.ParseFromString(all.back().body);
    return sent.name();
  }
  // Checks only that a picture was written; nothing compares it with an earlier one.
  void snap(Gtk::Widget& widget, const std::string& name) {
    uitest::settle();
    EXPECT_FALSE(uitest::writeSnapshot(widget, "chat_info/" + name, ui::palette().surface).empty());
  }
};

TEST_F(InfoActionsPageTest, ARefusedSwitchStaysAndAnAcceptedOneMoves) {
  load(kGroup, proto::CT_GROUP);
  openChat(kGroup, proto::CT_GROUP, "栎桥产品讨论组");
  showOverToasts();
  Gtk::Switch* sw = switchOf("进群免审核");
  ASSERT_NE(sw, nullptr);
  ASSERT_FALSE(sw->get_active());

  // For this endpoint code 3 stands for a refusal with its message, and code 1, used below, for
  // acceptance.
  actions_->refuse(standin::kEditGroupEndpoint, 3, "没有权限修改");
  sw->set_active(true);
  // Back at once; the record decides.
  EXPECT_FALSE(sw->get_active());
  ASSERT_TRUE(waitFor([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"没有权限修改"});
  // The switch is looked up again rather than reusing sw, which may belong to a panel that has
  // since been rebuilt.
  EXPECT_FALSE(switchOf("进群免审核")->get_active());
  snap(*window_->window().get_child(), "refused_switch");

  actions_->refuse(standin::kEditGroupEndpoint, 1, "");
  switchOf("进群免审核")->set_active(true);
  ASSERT_TRUE(waitFor([&] { return info(kGroup).alwaysAgree == 1; }));
  EXPECT_TRUE(switchOf("进群免审核")->get_active());
}

TEST_F(InfoActionsPageTest, ARefusedNameKeepsTheFieldOpenWithTheTypedText) {
  load(kGroup, proto::CT_GROUP);
  openChat(kGroup, proto::CT_GROUP, "栎桥产品讨论组");
  showOverToasts();
  // Matches by accessible name, and searches on every call because the same header offers 修改名称
  // before the edit and 保存名称 during it.
  auto headerButton = [&](const char* name) {
    return dynamic_cast<Gtk::Button*>(uitest::findWidget(panel(), [&](Gtk::Widget& w) {
      auto atk = w.get_accessible();
      return dynamic_cast<Gtk::Button*>(&w) && atk && atk->get_name() == name;
    }));
  };
  auto field = [&] {
    return dynamic_cast<Gtk::Entry*>(uitest::findWidget(
        panel(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::Entry*>(&w) != nullptr; }));
  };
  ASSERT_NE(headerButton("修改名称"), nullptr);
  headerButton("修改名称")->clicked();
  uitest::settle();
  ASSERT_TRUE(page_->editing());
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->get_text(), "栎桥产品讨论组");
  field()->set_text("产品组");

  // A refused save must lose nothing: the field stays open with 产品组, while the record still says
  // 栎桥产品讨论组, so the user can correct the text and save again.
  actions_->refuse(standin::kEditGroupEndpoint, 3, "名称不合规");
  headerButton("保存名称")->clicked();
  ASSERT_TRUE(waitFor([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"名称不合规"});
  EXPECT_TRUE(page_->editing());
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->get_text(), "产品组");
  EXPECT_EQ(info(kGroup).name, "栎桥产品讨论组");

  actions_->refuse(standin::kEditGroupEndpoint, 1, "");
  headerButton("保存名称")->clicked();
  // Only the accepted answer ends the edit; the record, the label and the request must then all
  // carry the typed name.
  ASSERT_TRUE(waitFor([&] { return !page_->editing(); }));
  EXPECT_EQ(info(kGroup).name, "产品组");
  EXPECT_NE(uitest::findLabel(panel(), "产品组"), nullptr);
  EXPECT_EQ(lastNameSent(), "产品组");
}

TEST_F(InfoActionsPageTest, ConfirmationsAskWithTheirTexts) {
  load(kFriend, proto::CT_P2P);
  openChat(kFriend, proto::CT_P2P, "王芳");
  showOverToasts();

  tapRow("清空聊天记录");
  const std::string question = "是否清空此会话中的所有消息？注意此操作不可逆，请谨慎操作";
  // The second text is built from the title, a space, the name and a question mark. Here the name
  // is the action, 清空聊天记录; for the deletion below it is the friend, 王芳.
  EXPECT_EQ(dialogLabels(), (std::vector<std::string>{question, question + " 清空聊天记录?"}));
  snap(*this->question()->content(), "confirm_clear");
  answer("关闭");
  // Closing the question must send nothing.
  EXPECT_TRUE(service_->requestsTo(standin::kCleanEndpoint).empty());

  click("删除好友");
  EXPECT_EQ(dialogLabels(), (std::vector<std::string>{"确认删除好友", "确认删除好友 王芳?"}));
  snap(*this->question()->content(), "confirm_delete_friend");
  answer("关闭");

  load(kBot, proto::CT_BOT);
  openChat(kBot, proto::CT_BOT, "智能助手");
  uitest::settle();
  // The page was showing the friend; rebuilding now puts the bot's controls in the panel before
  // the button is searched for.
  page_->rebuildNow();
  click("停用机器人");
  auto labels = dialogLabels();
  // Stopping a bot has one text more than the other questions, the warning, and it comes last.
  EXPECT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels.front(), "确认停用");
  EXPECT_EQ(labels.back(), ui::kStopWarning);
  snap(*this->question()->content(), "confirm_stop_bot");
  answer("确认");
  ASSERT_TRUE(waitFor([&] { return info(kBot).isStop == 1; }));
  // Stopped: the button offers the restore, which asks "确认恢复" and sends 0.
  ASSERT_TRUE(waitFor([&] { return uitest::findButton(panel(), "恢复机器人") != nullptr; }));
  click("恢复机器人");
  EXPECT_EQ(dialogLabels().front(), "确认恢复");
  answer("确认");
  // The stop button returns only once the restore was accepted, so by now the last request is the
  // restore, not the stop sent before it.
  ASSERT_TRUE(waitFor([&] { return uitest::findButton(panel(), "停用机器人") != nullptr; }));
  proto::BotStopRequest sent;
  ASSERT_TRUE(sent.ParseFromString(service_->requestsTo(standin::kStopBotEndpoint).back().body));
  EXPECT_EQ(sent.isstop(), 0);
}

TEST_F(InfoActionsPageTest, LeavingTheBoardHidesItsButton) {
  load(kGroup, proto::CT_GROUP);
  openChat(kGroup, proto::CT_GROUP, "栎桥产品讨论组");
  showOverToasts();
  click("退出社区");
  EXPECT_EQ(dialogLabels(), (std::vector<std::string>{"确认退出", "确认退出 栎桥产品讨论组?"}));
  answer("确认");
  ASSERT_TRUE(waitFor([&] { return uitest::findButton(panel(), "退出社区") == nullptr; }));
  // The fallback -1 would mean the field is absent, so 0 shows that it is present and was reset.
  EXPECT_EQ(info(kGroup).baId.value_or(-1), 0);
  EXPECT_TRUE(uitest::findButton(panel(), "解散群聊") != nullptr);
}

TEST_F(InfoActionsPageTest, ClearingClosesTheDrawer) {
  // The registry is shared by the whole process, so it is cleared before the test registers its
  // page and again at the end.
  app::detail::clearHomeRegistry();
  app::registerEndDrawerPage(app::kChatInfoDrawer, [](core::Container& c) {
    return std::unique_ptr<Gtk::Widget>(std::make_unique<chat::ChatInfoPage>(c));
  });
  loadList();
  load(kFriend, proto::CT_P2P);
  openChat(kFriend, proto::CT_P2P, "王芳");
  auto* frame = Gtk::make_managed<app::HomeFrame>(*container_);
  replaceContent(*frame);
  frame->openEndDrawer();
  // The drawer's page is not assumed to exist as soon as the drawer opens. It is built by the
  // function registered above, so page_ is taken from the frame for the helpers to work on.
  ASSERT_TRUE(waitFor([&] { return frame->endDrawerPage() != nullptr; }));
  page_ = dynamic_cast<chat::ChatInfoPage*>(frame->endDrawerPage());
  ASSERT_NE(page_, nullptr);
  content_ = page_;
  tapRow("清空聊天记录");
  answer("确认");
  ASSERT_TRUE(waitFor([&] { return !frame->endDrawerOpen(); }));
  EXPECT_EQ(service_->requestsTo(standin::kCleanEndpoint).size(), 1u);
  // Replacing the content deletes the frame and the page inside it. Both pointers are nulled
  // first, or TearDown() would follow them into freed widgets.
  content_ = nullptr;
  page_ = nullptr;
  replaceContent(*Gtk::make_managed<Gtk::Box>());
  app::detail::clearHomeRegistry();
}

}  // namespace
