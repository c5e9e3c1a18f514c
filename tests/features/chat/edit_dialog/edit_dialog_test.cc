// The message edit dialog: the content types a chat's limits leave, the keys of its field
// (Enter breaks lines and never confirms, Ctrl+V and Meta+V paste plain text only), and
// its two buttons.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_edit_dialog.h"
#include "features/composer/paste_text.h"
#include "features/conversations/current_chat.h"
#include "tests/support/loop.h"
#include "tests/support/synth_keys.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace {

// openGroup() uses this id both for the open chat's row and as the key of its information record,
// which ties the limits to the chat that is open.
constexpr char kChatId[] = "g-limits";

// Another program that owns the clipboard with the given targets while it lives.
class ClipboardOwner {
 public:
  // Starts the helper and blocks until it reports, so the clipboard is already owned when the
  // constructor returns successfully. A failure is recorded, and callers must still look at
  // ready() before pasting.
  explicit ClipboardOwner(const std::vector<std::string>& offers) {
    // Without the variable the script is looked up from the current directory.
    const char* source = g_getenv("LARKBAY_SOURCE_DIR");
    std::vector<std::string> args = {
        "/usr/bin/python3",
        std::string(source ? source : ".") + "/tests/features/chat/edit_dialog/clipboard_owner.py"};
    args.insert(args.end(), offers.begin(), offers.end());
    // The pointers lead into the strings of `args`, which must therefore stay unchanged until the
    // spawn call is done. The list ends with a null pointer, as the call requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint out = -1;
    GError* error = nullptr;
    // The child is left for the destructor to reap; otherwise GLib would reap it and the waitpid
    // there would have nothing to wait for. Standard output is the one stream that is piped, for
    // the ready line.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      // pid_ is still 0 here, so the destructor has no process to stop.
      return;
    }
    // "ready" once it owns the clipboard; end of file when it failed.
    std::string line;
    // Reading byte by byte stops right at the line break. If the helper exits early, read returns
    // 0 and the line stays short of "ready".
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    close(out);
    ready_ = line == "ready";
    EXPECT_TRUE(ready_) << "the clipboard owner did not start";
  }
  // Waits for the process to end after the signal. This leaves no zombie, and the old owner is
  // gone before the next case starts another.
  ~ClipboardOwner() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  bool ready() const { return ready_; }

 private:
  GPid pid_ = 0;
  bool ready_ = false;
};

// One entry for each confirm callback. `dialogOpen` is taken during the callback itself, which
// lets a test check that the dialog closed first.
struct Confirmed {
  std::string text;
  proto::ContentType type;
  bool dialogOpen;
};

class MessageEditDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    composer::installPasteText();
    container_ = std::make_unique<core::Container>();
    window_ = std::make_unique<uitest::TestWindow>(900, 640);
    content_ = Gtk::make_managed<Gtk::Box>();
    window_->setContent(*content_);
  }

  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and content_ is then still null.
    if (!testsupport::haveDisplay()) return;
    // Dialogs are popped while the content they are attached to exists. The window follows, then
    // the loop is drained, and the container goes last because the dialogs were opened with it.
    for (auto& d : ui::openDialogs(*content_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    // Slots and palette are shared by the process; the screenshot test ends in dark mode, which
    // would otherwise reach later tests.
    chat::messageEditSlots() = {};
    uitest::usePalette(ui::ChatThemeMode::light);
  }

  // Opens a group whose information forbids `limits`.
  void openGroup(const std::string& limits) {
    // A second call for the same chat replaces both states, which is how a test changes the limits
    // under an open dialog.
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = kChatId;
    row->chatType = proto::CT_GROUP;
    container_->get(conversations::currentChatProvider)->setState(row);
    chat::ChatInfo info;
    info.chatId = kChatId;
    info.chatType = proto::CT_GROUP;
    info.loading = false;
    // The limits are one string of comma-separated type codes, passed on as given; an empty string
    // forbids nothing.
    info.msgTypeLimit = limits;
    container_->get(chat::chatInfoProvider, std::string(kChatId))->setState(info);
  }

  chat::MessageEditDialog& open(const std::string& text, proto::ContentType type) {
    // The callback looks at route_ when it is called, not when it is created. route_ is assigned
    // once show() has returned, so on the first opening it is null until then, hence the test for
    // null.
    route_ = chat::MessageEditDialog::show(
        *content_, *container_, text, type, [this](const std::string& t, proto::ContentType ty) {
          confirmed_.push_back({t, ty, route_ && route_->isOpen()});
        });
    uitest::settle();
    // The reference belongs to the dialog held by route_ and must not be used once that dialog has
    // been popped and the loop has run.
    return *dynamic_cast<chat::MessageEditDialog*>(route_->content());
  }

  // Gives the dialog's own choices as names, to be compared with what listed() reads from the
  // drop-down; the two must agree in content and order.
  static std::vector<std::string> names(const chat::EditChoices& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.name);
    return out;
  }
  // The names the drop-down lists, in order.
  static std::vector<std::string> listed(Gtk::ComboBoxText& chooser) {
    std::vector<std::string> out;
    auto model = chooser.get_model();
    for (const auto& row : model->children()) {
      Glib::ustring name;
      // Reads the id column, the one that set_active_id() matches. The visible text of the
      // selected entry is checked separately through get_active_text().
      row.get_value(chooser.get_id_column(), name);
      out.push_back(name.raw());
    }
    return out;
  }

  static std::string text(chat::MessageEditDialog& d) {
    // raw() gives the UTF-8 bytes, which compare directly with the string literals of the tests.
    return d.field().get_buffer()->get_text(true).raw();
  }
  // Selects characters [from, to) of the field.
  static void select(chat::MessageEditDialog& d, int from, int to) {
    // Offsets count characters, not bytes: 2 to 4 in "你好世界" selects "世界". Equal offsets select
    // nothing and just place the cursor.
    auto buffer = d.field().get_buffer();
    buffer->select_range(buffer->get_iter_at_offset(from), buffer->get_iter_at_offset(to));
  }
  void press(guint keyval, guint state = 0) {
    // The key goes to the toplevel's GDK window and reaches the field through the focus, so the
    // field must have the focus for a test to mean anything.
    testsupport::pressKey(window_->window().get_window()->gobj(), keyval, state);
    uitest::settle();
  }

  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  Gtk::Box* content_ = nullptr;
  std::shared_ptr<ui::DialogRoute> route_;
  std::vector<Confirmed> confirmed_;
};

TEST_F(MessageEditDialogTest, TheChatsLimitsLeaveTheseTypesAndAlwaysTheOwnOne) {
  struct Case {
    std::string limits;
    proto::ContentType own;
    std::vector<std::string> offered;
    std::string selected;
  };
  // 1 stands for text, 3 for Markdown, 8 for HTML and 14 for A2UI. "3,8" leaves text and A2UI, but
  // a Markdown message gets its own type back, in its usual place in the order. Codes 2, 4 and 13
  // match none of the four and remove nothing.
  const std::vector<Case> cases = {
      {"3,8", proto::CONTENT_TYPE_TEXT, {"文本", "A2UI"}, "文本"},
      {"3,8", proto::CONTENT_TYPE_MARKDOWN, {"文本", "Markdown", "A2UI"}, "Markdown"},
      {"1,3,8,14", proto::CONTENT_TYPE_HTML, {"Html"}, "Html"},
      {"1,3,8,14", proto::CONTENT_TYPE_A2UI, {"A2UI"}, "A2UI"},
      {"", proto::CONTENT_TYPE_MARKDOWN, {"文本", "Markdown", "Html", "A2UI"}, "Markdown"},
      {"2", proto::CONTENT_TYPE_TEXT, {"文本", "Markdown", "Html", "A2UI"}, "文本"},
      {"4", proto::CONTENT_TYPE_HTML, {"文本", "Markdown", "Html", "A2UI"}, "Html"},
      // Numbers are whole codes: 14 does not forbid 1, nor 13 anything here.
      {"14, 13", proto::CONTENT_TYPE_TEXT, {"文本", "Markdown", "Html"}, "文本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limits \"" + c.limits + "\", own type " + std::to_string(c.own));
    openGroup(c.limits);
    auto& dialog = open("内容", c.own);
    EXPECT_EQ(names(dialog.editChoices()), c.offered);
    EXPECT_EQ(listed(dialog.typeChooser()), c.offered);
    EXPECT_EQ(dialog.selectedName(), c.selected);
    EXPECT_EQ(dialog.typeChooser().get_active_text().raw(), c.selected);
    // The dialog starts on the message's own type even when the limits forbid it.
    EXPECT_EQ(dialog.selectedType(), c.own);
    // Closing before the next round keeps dialogs from piling up, and lets each opening read the
    // new limits.
    route_->pop();
    uitest::settle();
  }
  // No open chat: nothing is forbidden.
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  // The parentheses around the expected list keep its commas from being taken as separate macro
  // arguments.
  EXPECT_EQ(names(open("内容", proto::CONTENT_TYPE_TEXT).editChoices()),
            (std::vector<std::string>{"文本", "Markdown", "Html", "A2UI"}));
}

TEST_F(MessageEditDialogTest, LimitsAreReadOnceWhenTheDialogOpens) {
  openGroup("");
  auto& dialog = open("内容", proto::CONTENT_TYPE_TEXT);
  // The stricter limits arrive for the same chat while the dialog is open; a dialog that followed
  // the state would shrink its list to one type.
  openGroup("3,8,14");
  uitest::settle();
  EXPECT_EQ(listed(dialog.typeChooser()),
            (std::vector<std::string>{"文本", "Markdown", "Html", "A2UI"}));
}

TEST_F(MessageEditDialogTest, EveryEnterGivesOneLineBreakAndNeverConfirms) {
  openGroup("");
  auto& dialog = open("你好世界", proto::CONTENT_TYPE_TEXT);
  // The keys below go to whatever has the focus, so without this check a dialog that ignored them
  // could pass the tests for "not confirmed".
  ASSERT_TRUE(dialog.field().is_focus());
  // The selection is replaced by the break.
  select(dialog, 2, 4);
  press(GDK_KEY_Return);
  EXPECT_EQ(text(dialog), "你好\n");
  EXPECT_TRUE(route_->isOpen());

  const std::vector<std::pair<const char*, guint>> modified = {
      {"Shift", GDK_SHIFT_MASK}, {"Ctrl", GDK_CONTROL_MASK}, {"Alt", GDK_MOD1_MASK},
      {"Meta", GDK_META_MASK},   {"Super", GDK_SUPER_MASK},
  };
  for (const auto& [name, mask] : modified) {
    SCOPED_TRACE(name);
    // Each modifier starts from fresh text with the cursor between the two characters. After the
    // first break the cursor stands behind it, so the keypad Enter adds a second one: "甲\n乙"
    // becomes "甲\n\n乙".
    dialog.field().get_buffer()->set_text("甲乙");
    select(dialog, 1, 1);
    press(GDK_KEY_Return, mask);
    EXPECT_EQ(text(dialog), "甲\n乙");
    press(GDK_KEY_KP_Enter, mask);
    EXPECT_EQ(text(dialog), "甲\n\n乙");
  }
  EXPECT_TRUE(route_->isOpen());
  EXPECT_TRUE(confirmed_.empty());
}

TEST_F(MessageEditDialogTest, CtrlVPastesOnlyThePlainTextOfTheClipboard) {
  openGroup("");
  auto& dialog = open("旧的文字", proto::CONTENT_TYPE_TEXT);
  struct Case {
    const char* name;
    std::vector<std::string> offers;
    guint mask;
    std::string expected;
  };
  // Characters 2 to 4, "文字", are selected before each paste, so the result is "旧的" followed by the
  // plain text. Where no text is offered, the selection must stay in place too.
  const std::vector<Case> cases = {
      {"HTML and plain text",
       {"text/html=<b>加粗</b> 的标题", "text/plain=加粗 的标题"},
       GDK_CONTROL_MASK,
       "旧的加粗 的标题"},
      {"plain text with line breaks, Meta+V",
       {"text/plain=第一行\n第二行"},
       GDK_META_MASK,
       "旧的第一行\n第二行"},
      {"a file address and text",
       {"text/uri-list=file:///tmp/a.png", "UTF8_STRING=说明"},
       GDK_CONTROL_MASK,
       "旧的说明"},
      {"image data only", {"image/png=PNG-bytes"}, GDK_CONTROL_MASK, "旧的文字"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.field().get_buffer()->set_text("旧的文字");
    select(dialog, 2, 4);
    // Lives for one round of the loop; its destructor gives up the clipboard before the next round
    // offers something else.
    ClipboardOwner owner(c.offers);
    ASSERT_TRUE(owner.ready());
    press(GDK_KEY_v, c.mask);
    // A changed text can be waited for. An unchanged one would match at once, before the paste had
    // been handled, and so needs another kind of wait.
    if (c.expected != "旧的文字") {
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return text(dialog) == c.expected; }))
          << text(dialog);
    } else {
      // A round trip to the owner after the paste's own: the paste has had its answer.
      gtk_clipboard_wait_for_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), nullptr, nullptr);
      testsupport::drainLoop();
      EXPECT_EQ(text(dialog), c.expected);
    }
    // The field's own paste did not run besides.
    testsupport::drainLoop();
    EXPECT_EQ(text(dialog), c.expected);
  }
  EXPECT_TRUE(route_->isOpen());
}

TEST_F(MessageEditDialogTest, CloseNeverCallsBackAndConfirmCallsBackOnceAfterClosing) {
  openGroup("");
  auto& first = open("原文", proto::CONTENT_TYPE_TEXT);
  // The text is changed first, so the test shows that closing drops an edit and not merely that
  // nothing was edited.
  first.field().get_buffer()->set_text("改过的");
  auto* close = dynamic_cast<Gtk::Button*>(uitest::findButton(*route_->content(), "关 闭"));
  ASSERT_NE(close, nullptr);
  close->clicked();
  uitest::settle();
  EXPECT_FALSE(route_->isOpen());
  EXPECT_TRUE(confirmed_.empty());

  // Escape dismisses it the same way.
  open("原文", proto::CONTENT_TYPE_TEXT);
  press(GDK_KEY_Escape);
  EXPECT_FALSE(route_->isOpen());
  EXPECT_TRUE(confirmed_.empty());

  auto& dialog = open("# 标题", proto::CONTENT_TYPE_TEXT);
  dialog.field().get_buffer()->set_text("# 新标题\n正文");
  // Text and type both differ from what the dialog was opened with, so the callback can pass only
  // by reporting the current values.
  dialog.typeChooser().set_active_id("Markdown");
  EXPECT_EQ(dialog.selectedName(), "Markdown");
  auto* confirm = dynamic_cast<Gtk::Button*>(uitest::findButton(*route_->content(), "确 认"));
  ASSERT_NE(confirm, nullptr);
  confirm->clicked();
  confirm->clicked();  // a second click before the dialog is gone
  uitest::settle();
  // ASSERT, because the lines below index the first entry. A second entry would mean that the
  // second click confirmed again.
  ASSERT_EQ(confirmed_.size(), 1u);
  EXPECT_EQ(confirmed_[0].text, "# 新标题\n正文");
  EXPECT_EQ(confirmed_[0].type, proto::CONTENT_TYPE_MARKDOWN);
  // False means the route was already closed when the callback ran, so a callback may open another
  // dialog without finding this one in the way.
  EXPECT_FALSE(confirmed_[0].dialogOpen);
  EXPECT_FALSE(route_->isOpen());
}

TEST_F(MessageEditDialogTest, Screenshots) {
  openGroup("3,8");
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // The palette is set before the dialog is built, and each theme gets a new dialog.
    uitest::usePalette(mode);
    const std::string theme = mode == ui::ChatThemeMode::dark ? "dark" : "light";
    auto& dialog = open("周六早上八点北门集合，\n记得带雨衣和水。", proto::CONTENT_TYPE_TEXT);
    EXPECT_EQ(dialog.get_allocated_width(), chat::kMessageEditWidth);
    uitest::writeSnapshot(*window_->window().get_child(), "chat/message_edit_dialog_" + theme,
                          ui::palette().background);
    // The second picture shows the field without text and covers just the dialog, not the whole
    // window.
    dialog.field().get_buffer()->set_text("");
    uitest::settle();
    uitest::writeSnapshot(*route_->content(), "chat/message_edit_dialog_empty_" + theme,
                          ui::palette().background);
    route_->pop();
    uitest::settle();
  }
}

}  // namespace
