// The menu's entries acting through the real bubbles against the stand-in service: copies,
// recall, delete, edit, and a recycled row's menu.
#include <string>
#include <vector>

#include "features/chat/message_edit_dialog.h"
#include "features/chat/views/text_bubble.h"
#include "tests/features/chat/message_menus/menu_test_env.h"
#include "ui/images/cached_image.h"
#include "ui/images/memory_cache.h"

namespace {

using actionstest::kPeer;
using menutest::MenuTest;

constexpr char kEditPath[] = "v1/msg/edit-message";

class MessageMenus : public MenuTest {
 protected:
  // A text bubble of the open chat in the window, its menu region.
  chat::TextMessageBubble& textBubble(const core::MessageItem& m) {
    auto* bubble = Gtk::make_managed<chat::TextMessageBubble>(*container_, m, nlohmann::json{});
    content_->pack_start(*bubble, Gtk::PACK_SHRINK);
    window_->window().show_all();
    testsupport::drainLoop();
    return *bubble;
  }
  static app::ContextMenuRegion& regionOf(chat::TextMessageBubble& bubble) {
    auto* region = dynamic_cast<chat::MessageContextMenu*>(bubble.menuRegion());
    if (!region) throw std::runtime_error("the text bubble has no message menu");
    return *region;
  }
  chat::MessageContextMenu& labelMenu(const core::MessageItem& m) {
    auto* menu = Gtk::make_managed<chat::MessageContextMenu>(
        *container_, Gtk::make_managed<Gtk::Label>(m.content.text()), m);
    content_->pack_start(*menu, Gtk::PACK_SHRINK);
    window_->window().show_all();
    testsupport::drainLoop();
    return *menu;
  }
  static proto::MsgListResponseMsgItem other(const std::string& msgId, std::int64_t sequence,
                                             const std::string& text) {
    proto::MsgListResponseMsgItem m = standin::messageEntry(msgId, sequence, text, kPeer);
    m.set_position("left");
    m.set_contenttype(proto::CONTENT_TYPE_TEXT);
    return m;
  }
  bool showPicture(const std::string& url) {
    ui::CachedImageOptions o;
    o.url = url;
    o.width = o.height = 60;
    o.decodeWidth = o.decodeHeight = 120;
    auto* view = Gtk::make_managed<ui::CachedNetworkImage>(o);
    content_->pack_start(*view, Gtk::PACK_SHRINK);
    view->show_all();
    const bool shown = testsupport::runLoopUntil(
        [&] { return view->phase() == ui::CachedNetworkImage::Phase::shown; });
    content_->remove(*view);
    delete view;
    return shown;
  }
};

// 复制 copies the selection; with nothing selected, or a collapsed selection away from the
// start, the whole text, never "" over what the clipboard held. 复制全部 the whole text.
TEST_F(MessageMenus, CopyTakesTheSelectionOrElseTheWholeText) {
  openPeerChat({other("m1", 1, "一二三四五六")});
  auto& bubble = textBubble(*shown("m1"));
  auto& region = regionOf(bubble);

  struct Case {
    const char* what;
    int from, to;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a selection", 1, 4, "二三四"},
      {"a collapsed selection away from the start", 3, 3, "一二三四五六"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bubble.richText()->select_region(c.from, c.to);
    ASSERT_EQ(bubble.selectionStart(), c.from);
    ASSERT_EQ(bubble.selectionEnd(), c.to);
    setClipboard("旧的内容");
    choose(region, "复制");
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() != "旧的内容"; }));
    EXPECT_EQ(clipboardText(), c.expected);
  }
  // A fresh bubble has no selection at all.
  auto& fresh = textBubble(*shown("m1"));
  setClipboard("旧的内容");
  choose(regionOf(fresh), "复制");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() != "旧的内容"; }));
  EXPECT_EQ(clipboardText(), "一二三四五六");

  setClipboard("旧的内容");
  toasts_->closeAll();
  bubble.richText()->select_region(0, 1);
  choose(region, "复制全部");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() != "旧的内容"; }));
  EXPECT_EQ(clipboardText(), "一二三四五六");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"复制成功"});
}

// 撤回 asks, recalls, and marks the message and the reply quoting it; the conversation
// preview says so and keeps its place and unread count. A refusal toasts and changes nothing.
TEST_F(MessageMenus, RecallMarksTheMessageAndItsRepliesOrToastsTheRefusal) {
  auto reply = other("m2", 2, "回复你");
  reply.set_parentid("m1");
  reply.mutable_content()->set_parent("我: 第一条");
  auto chat = openPeerChat({own("m1", 1, "第一条"), reply, own("m3", 3, "第三条")});
  auto row = conversationList()->findRow(kPeer);
  row->unreadCount = 4;
  const int place = conversationList()->indexOfConversation(kPeer);

  auto& bubble = textBubble(*shown("m1"));
  choose(regionOf(bubble), "撤回");
  ASSERT_TRUE(asks(chat::kRecallTitle));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown("m1")->isRecall != 0; }));
  const auto nowSeconds = g_get_real_time() / 1000000;
  EXPECT_NEAR(static_cast<double>(shown("m1")->isRecall), static_cast<double>(nowSeconds), 2);
  EXPECT_EQ(shown("m2")->content.parent(), "已撤回消息");
  EXPECT_EQ(shown("m2")->isRecall, 0);
  EXPECT_EQ(conversationList()->findRow(kPeer)->conversationContent, "你撤回了一条消息");
  EXPECT_EQ(conversationList()->findRow(kPeer)->unreadCount, 4);
  EXPECT_EQ(conversationList()->indexOfConversation(kPeer), place);
  ASSERT_EQ(actions_->recallRequests().size(), 1u);
  EXPECT_EQ(actions_->recallRequests()[0].msgid(), "m1");

  actions_->refuse(proto::CS_NO_PERMISSION, "没有撤回权限");
  auto& third = textBubble(*shown("m3"));
  const chat::MessageRef before = shown("m3");
  choose(regionOf(third), "撤回");
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"没有撤回权限"});
  EXPECT_EQ(shown("m3"), before);
  EXPECT_EQ(shown("m3")->isRecall, 0);
  (void)chat;
}

// The answer's handling alone: a chat missing from the conversation list still marks its
// messages; a picture sent with the request leaves the caches and is fetched again.
TEST_F(MessageMenus, RecallAnswerMarksChatsOutsideTheListAndForgetsThePicture) {
  images_->serve("pic.png", uitest::pngBytes(120, 120, 0xFF3366CC));
  const std::string url = images_->url("pic.png");
  ASSERT_TRUE(showPicture(url));
  ASSERT_EQ(images_->requestsTo("pic.png").size(), 1u);

  auto list = container_->get(chat::messageListProvider, std::string("g-gone"));
  list->applySequencePage(0, {core::MessageItem::fromListItem(own("p1", 1, ""))}, 1);
  chat::RecallRequest request;
  request.chatId = "g-gone";
  request.chatType = proto::CT_GROUP;
  request.msgIds = {"p1"};
  request.imageUrls = {url};
  proto::common::ThinResponse ok;
  ok.mutable_header()->set_code(proto::CS_SUCCESS);
  const auto rowsBefore = conversationList()->state();
  ASSERT_GT(ui::decodedImageCache().size(), 0u);
  chat::recallAnswerSlots().applyRecallResult(*container_, request, ok);
  EXPECT_NE(list->findMessage("p1")->isRecall, 0);
  EXPECT_EQ(conversationList()->state(), rowsBefore);
  ASSERT_TRUE(testsupport::runLoopUntil([] { return ui::decodedImageCache().size() == 0u; }));
  ASSERT_TRUE(showPicture(url));
  EXPECT_EQ(images_->requestsTo("pic.png").size(), 2u);
}

// 删除 asks for text and post messages; HTML and Markdown delete at once. Code 1 removes the
// message, another code toasts "删除失败" and keeps it.
TEST_F(MessageMenus, DeleteAsksExceptForHtmlAndMarkdown) {
  auto html = own("m2", 2, "<b>粗</b>");
  html.set_contenttype(proto::CONTENT_TYPE_HTML);
  auto md = own("m3", 3, "**粗**");
  md.set_contenttype(proto::CONTENT_TYPE_MARKDOWN);
  auto post = other("m4", 4, "");
  post.set_contenttype(proto::CONTENT_TYPE_POST);
  post.mutable_content()->set_postcontent("文章");
  openPeerChat({own("m1", 1, "第一条"), html, md, post});

  auto& bubble = textBubble(*shown("m1"));
  choose(regionOf(bubble), "删除");
  ASSERT_TRUE(asks(chat::kDeleteTitle));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown("m1") == nullptr; }));

  for (const char* id : {"m2", "m3"}) {
    SCOPED_TRACE(id);
    auto& menu = labelMenu(*shown(id));
    choose(menu, "删除");
    EXPECT_EQ(question(), nullptr);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown(id) == nullptr; }));
  }

  actions_->refuseJson(0, "不行");
  auto& postMenu = labelMenu(*shown("m4"));
  choose(postMenu, "删除");
  ASSERT_TRUE(asks(chat::kDeleteTitle));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"删除失败"});
  EXPECT_NE(shown("m4"), nullptr);
}

// 编辑 opens the edit dialog with the text; its submit sends the new text and the chosen type
// with the Device-Id, and the list takes the new record. A refusal toasts and changes nothing.
TEST_F(MessageMenus, EditSendsTheNewTextAndTypeAndOnlyASuccessChangesTheRow) {
  openPeerChat({own("m1", 1, "原来的文字")});
  auto& bubble = textBubble(*shown("m1"));

  auto edit = [&](const std::string& text, const std::string& typeName) {
    choose(regionOf(bubble), "编辑");
    auto q = question();
    ASSERT_NE(q, nullptr);
    std::vector<chat::MessageEditDialog*> dialogs;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
      if (auto* d = dynamic_cast<chat::MessageEditDialog*>(&w)) dialogs.push_back(d);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (auto* child : c->get_children()) find(*child);
      }
    };
    find(*q->content());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->field().get_buffer()->get_text().raw(), "原来的文字");
    dialogs[0]->field().get_buffer()->set_text(text);
    dialogs[0]->typeChooser().set_active_id(typeName);
    answer("确 认");
  };

  actions_->refuse(proto::CS_NO_PERMISSION, "没有编辑权限");
  const chat::MessageRef before = shown("m1");
  edit("被拒绝的文字", "Markdown");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"没有编辑权限"});
  EXPECT_EQ(shown("m1"), before);
  EXPECT_EQ(conversationList()->findRow(kPeer)->conversationContent, "早上好");
  toasts_->closeAll();

  actions_->accept();
  edit("新的文字", "Markdown");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown("m1") != before; }));
  EXPECT_EQ(shown("m1")->content.text(), "新的文字");
  EXPECT_EQ(shown("m1")->contentType, proto::CONTENT_TYPE_MARKDOWN);
  EXPECT_EQ(conversationList()->findRow(kPeer)->conversationContent, "你编辑了一条消息");
  const auto sent = actions_->editRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].content().text(), "新的文字");
  EXPECT_EQ(sent[1].contenttype(), proto::CONTENT_TYPE_MARKDOWN);
  EXPECT_EQ(sent[1].chatid(), kPeer);
  EXPECT_EQ(service_->requestsTo(kEditPath).back().header("device-id"), "device-chat-test");
}

// A text bubble recycled for another message keeps its menu, and the menu acts on the
// message the bubble shows now.
TEST_F(MessageMenus, RecycledTextRowActsOnTheMessageItShowsNow) {
  openPeerChat({other("m1", 1, "第一条"), other("m2", 2, "第二条")});
  auto& bubble = textBubble(*shown("m1"));
  Gtk::Widget* menuBefore = bubble.menuRegion();
  ASSERT_TRUE(bubble.showOtherText(*shown("m2")));
  EXPECT_EQ(bubble.menuRegion(), menuBefore);  // not rebuilt

  choose(regionOf(bubble), "引用");
  ASSERT_EQ(quotes_.size(), 1u);
  EXPECT_EQ(quotes_[0].quote.msgId, "m2");
  EXPECT_EQ(quotes_[0].quote.preview, "对方: 第二条");
  EXPECT_EQ(static_cast<chat::MessageContextMenu&>(regionOf(bubble)).key, "m2");

  setClipboard("旧的内容");
  choose(regionOf(bubble), "复制全部");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() != "旧的内容"; }));
  EXPECT_EQ(clipboardText(), "第二条");
}

}  // namespace
