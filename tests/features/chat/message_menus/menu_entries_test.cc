// Which entries a message's menu offers, by type, side, chat and level, and what 引用 quotes.
#include <string>
#include <vector>

#include "features/chat/message_menu_entries.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/sticker_row.h"
#include "tests/features/chat/message_menus/menu_test_env.h"

namespace {

using Titles = std::vector<std::string>;
using menutest::MenuTest;

// Fills just the fields the cases vary, plus a fixed id; everything else in the item keeps its
// default. An empty instructionName stands for a message not sent through an instruction, so the
// other rows of the table can leave it "".
core::MessageItem message(proto::ContentType type, const std::string& position,
                          const std::string& instructionName = "") {
  core::MessageItem m;
  m.msgId = "m1";
  m.contentType = type;
  m.position = position;
  m.instruction.name = instructionName;
  return m;
}

// Calls messageMenuEntries directly with chat type and level as plain arguments, so no window,
// container or open chat is involved. Titles is a vector, so a case fails on a wrong order as well
// as on a missing or extra entry.
TEST(MessageMenuEntries, FollowTypeSideChatLevelAndInstruction) {
  struct Case {
    const char* what;
    proto::ContentType type;
    const char* position;
    proto::ChatType chat;
    int level;
    const char* instruction;
    Titles expected;
  };
  const auto T = proto::CONTENT_TYPE_TEXT;
  const auto MD = proto::CONTENT_TYPE_MARKDOWN;
  const auto H = proto::CONTENT_TYPE_HTML;
  const auto P = proto::CONTENT_TYPE_POST;
  // The order depends on the type: the user's own text ends 删除, 编辑, 撤回, while own Markdown and
  // HTML end 编辑, 撤回, 删除. A bot chat drops 撤回 from own text but not from own Markdown. Levels 1, 2
  // and 100 each add 撤回 to somebody else's message in a group, level 0 does not, and level 2 adds
  // nothing in a one-to-one chat.
  const std::vector<Case> cases = {
      {"text, other's, member", T, "left", proto::CT_GROUP, 0, "",
       {"复制", "复制全部", "引用", "转发", "多选", "删除"}},
      {"text, other's, administrator", T, "left", proto::CT_GROUP, 2, "",
       {"复制", "复制全部", "引用", "转发", "多选", "撤回", "删除"}},
      {"text, other's, level in a one-to-one chat counts not", T, "left", proto::CT_P2P, 2, "",
       {"复制", "复制全部", "引用", "转发", "多选", "删除"}},
      {"text, own, one-to-one", T, "right", proto::CT_P2P, 0, "",
       {"复制", "复制全部", "引用", "转发", "多选", "删除", "编辑", "撤回"}},
      {"text, own, group member", T, "right", proto::CT_GROUP, 0, "",
       {"复制", "复制全部", "引用", "转发", "多选", "删除", "编辑", "撤回"}},
      {"text, own, bot chat: no recall", T, "right", proto::CT_BOT, 0, "",
       {"复制", "复制全部", "引用", "转发", "多选", "删除", "编辑"}},
      {"text, own, sent through an instruction: no edit", T, "right", proto::CT_GROUP, 0, "天气",
       {"复制", "复制全部", "引用", "转发", "多选", "删除", "撤回"}},
      {"Markdown, own", MD, "right", proto::CT_BOT, 0, "",
       {"复制", "复制全部", "引用", "转发", "多选", "编辑", "撤回", "删除"}},
      {"Markdown, other's, member", MD, "left", proto::CT_GROUP, 0, "",
       {"复制", "复制全部", "引用", "转发", "多选", "删除"}},
      {"HTML, other's, administrator", H, "left", proto::CT_GROUP, 1, "",
       {"复制", "复制全部", "引用", "转发", "多选", "撤回", "删除"}},
      {"HTML, own", H, "right", proto::CT_P2P, 0, "",
       {"复制", "复制全部", "引用", "转发", "多选", "编辑", "撤回", "删除"}},
      {"post, other's, one-to-one", P, "left", proto::CT_P2P, 0, "",
       {"复制全部", "引用", "转发", "多选", "删除"}},
      {"post, own", P, "right", proto::CT_GROUP, 0, "",
       {"复制全部", "引用", "转发", "多选", "撤回", "删除"}},
      {"post, other's, owner", P, "left", proto::CT_GROUP, 100, "",
       {"复制全部", "引用", "转发", "多选", "撤回", "删除"}},
      {"tip: none", proto::CONTENT_TYPE_TIP, "left", proto::CT_GROUP, 100, "", {}},
      {"image: its own table", proto::CONTENT_TYPE_IMAGE, "right", proto::CT_GROUP, 0, "", {}},
  };
  // A tip and an image expect an empty list here, which is how a type without built-in entries
  // shows up to the caller.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chat::messageMenuEntries(message(c.type, c.position, c.instruction), c.chat, c.level),
              c.expected);
  }
}

// Two functions are checked side by side because they differ per type: HTML is quoted as the
// placeholder "HTML消息" but copied as its text, and a file is quoted by name but copies "".
TEST(MessageMenuEntries, QuoteAndCopyAllTakeTheFieldsOfEachType) {
  struct Case {
    proto::ContentType type;
    const char* text;
    const char* imageUrl;
    const char* videoUrl;
    std::int64_t duration;
    const char* copyAll;
  };
  // One message carries every field at once and only its type changes between cases. A mapping
  // that reads the wrong field therefore returns a visibly wrong value instead of an empty one.
  core::MessageItem m;
  auto& c = m.content;
  c.set_text("正文");
  c.set_postcontent("文章内容");
  c.set_formjson("{\"a\":1}");
  c.set_filename("报告.pdf");
  c.set_imageurl("https://cdn/p.png");
  c.set_imagename("p.png");
  c.set_videourl("https://cdn/v.mp4");
  c.set_videoduration(42);
  c.set_audioduration(7);
  // The duration column is the video's alone: audio puts its 7 seconds into the text as "7 ''" and
  // leaves the duration 0, although the message also holds a video duration of 42.
  const std::vector<Case> cases = {
      {proto::CONTENT_TYPE_TEXT, "正文", "", "", 0, "正文"},
      {proto::CONTENT_TYPE_MARKDOWN, "正文", "", "", 0, "正文"},
      {proto::CONTENT_TYPE_HTML, "HTML消息", "", "", 0, "正文"},
      {proto::CONTENT_TYPE_POST, "文章内容", "", "", 0, "文章内容"},
      {proto::CONTENT_TYPE_IMAGE, "图片消息", "https://cdn/p.png", "", 0, ""},
      {proto::CONTENT_TYPE_EXPRESSION, "表情消息", "https://cdn/p.png", "", 0, ""},
      {proto::CONTENT_TYPE_FILE, "报告.pdf", "", "", 0, ""},
      {proto::CONTENT_TYPE_FORM, "{\"a\":1}", "", "", 0, "{\"a\":1}"},
      {proto::CONTENT_TYPE_VIDEO, "视频消息", "", "https://cdn/v.mp4", 42, ""},
      {proto::CONTENT_TYPE_AUDIO, "7 ''", "", "", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(proto::ContentType_Name(k.type));
    m.contentType = k.type;
    const chat::MenuQuote q = chat::menuQuoteOf(m);
    EXPECT_EQ(q.text, k.text);
    EXPECT_EQ(q.imageUrl, k.imageUrl);
    // The image name has no column of its own, since it is expected exactly where an image URL is:
    // "p.png" for the image and the sticker, "" for the rest, although the message always has a
    // name set.
    EXPECT_EQ(q.imageName, std::string(k.imageUrl).empty() ? "" : "p.png");
    EXPECT_EQ(q.videoUrl, k.videoUrl);
    EXPECT_EQ(q.videoDuration, k.duration);
    EXPECT_EQ(chat::copyAllTextOf(m), k.copyAll);
  }
}

// The menu reads the chat and its level when it opens: a published level change offers 撤回
// on somebody else's message at the next right-click, without a new row or a reopened chat.
TEST_F(MenuTest, EntriesFollowTheOpenChatAndAPublishedLevelChange) {
  // Starts at level 0, so the first reading below lacks 撤回 and the change to level 2 has something
  // to add.
  openChatOf("g-1", proto::CT_GROUP, 0);
  auto* label = Gtk::make_managed<Gtk::Label>("别人的消息");
  // The menu wraps the label, and both are managed, so their containers own them and the test
  // deletes neither.
  auto* menu = Gtk::make_managed<chat::MessageContextMenu>(
      *container_, label, item("m-left", proto::CONTENT_TYPE_TEXT, "left"));
  content_->pack_start(*menu, Gtk::PACK_SHRINK);
  window_->window().show_all();
  testsupport::drainLoop();
  EXPECT_EQ(menu->key, "m-left");

  const Titles member = {"复制", "复制全部", "引用", "转发", "多选", "删除"};
  EXPECT_EQ(menuTitles(*menu), member);
  // The same menu object is read before and after each change. Going back to 0 must also take 撤回
  // away again, which shows that the entries of an earlier opening are not kept.
  setLevel("g-1", 2);
  const Titles admin = {"复制", "复制全部", "引用", "转发", "多选", "撤回", "删除"};
  EXPECT_EQ(menuTitles(*menu), admin);
  setLevel("g-1", 0);
  EXPECT_EQ(menuTitles(*menu), member);

  // Another type with no table, or no open chat: no menu at all.
  auto* tip = Gtk::make_managed<chat::MessageContextMenu>(
      *container_, Gtk::make_managed<Gtk::Label>("图"),
      item("m-img", proto::CONTENT_TYPE_IMAGE, "left"));
  content_->pack_start(*tip, Gtk::PACK_SHRINK);
  window_->window().show_all();
  testsupport::drainLoop();
  // The image type has no table at this point, so asking for the menu yields no titles and leaves
  // nothing open.
  EXPECT_TRUE(menuTitles(*tip).empty());
  EXPECT_FALSE(tip->menuOpen());
  // With its table filled, the type's entries and handler are used.
  std::vector<std::string> chosen;
  // The table pairs a function giving the entries with a handler for the chosen title. The handler
  // holds chosen by reference, so it may run only while this test body is active.
  chat::messageMenuSlots().menusByType[proto::CONTENT_TYPE_IMAGE] = {
      [](const core::MessageItem&, proto::ChatType, int) { return Titles{"保存图片"}; },
      [&](const chat::MessageMenuContext& ctx, const std::string& title) {
        chosen.push_back(ctx.message.msgId + ":" + title);
      }};
  // Uses the widget built before the table was filled, so the table has to be looked up on opening
  // rather than on construction. The handler gets the message through its context, hence
  // "m-img:保存图片".
  choose(*tip, "保存图片");
  EXPECT_EQ(chosen, Titles{"m-img:保存图片"});

  // With the current chat set to null, the text menu that offered six entries a moment ago offers
  // none, though its message is unchanged.
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  EXPECT_TRUE(menuTitles(*menu).empty());
}

// 引用 hands the composer the quote of the open chat, its preview "nickname: text"; 多选
// with nobody behind it only logs, and with its slot filled selects the message.
TEST_F(MenuTest, QuoteAndMultiSelectGoThroughTheirSlots) {
  openChatOf("g-1", proto::CT_GROUP, 0);
  // The post's words go into postcontent, the field a post is quoted from; the preview below is
  // then "王五: " followed by them.
  auto post = item("m-post", proto::CONTENT_TYPE_POST, "left");
  post.content.set_postcontent("一篇文章");
  auto* menu = Gtk::make_managed<chat::MessageContextMenu>(
      *container_, Gtk::make_managed<Gtk::Label>("文章"), post);
  content_->pack_start(*menu, Gtk::PACK_SHRINK);
  window_->window().show_all();
  testsupport::drainLoop();

  choose(*menu, "引用");
  // Stops the test unless exactly one quote arrived, because the lines below index quotes_[0].
  ASSERT_EQ(quotes_.size(), 1u);
  EXPECT_EQ(quotes_[0].chatId, "g-1");
  EXPECT_EQ(quotes_[0].quote.msgId, "m-post");
  EXPECT_EQ(quotes_[0].quote.preview, "王五: 一篇文章");
  EXPECT_EQ(quotes_[0].quote.senderName, "王五");
  EXPECT_TRUE(quotes_[0].quote.imageUrl.empty());

  choose(*menu, "多选");  // empty slot: nothing happens
  std::vector<std::string> selected;
  // Filled after the menu was built and used once already, so the second choice succeeds only if
  // the slot is read at the moment of choosing.
  chat::messageMenuSlots().startMultiSelectWith = [&](core::Container&,
                                                      const core::MessageItem& m) {
    selected.push_back(m.msgId);
  };
  choose(*menu, "多选");
  EXPECT_EQ(selected, Titles{"m-post"});
}

// The post card and the sticker row put their content in the message menu: the post's
// entries at once, the sticker's once its type has a table.
TEST_F(MenuTest, PostCardAndStickerRowSitInTheMessageMenu) {
  // The chat has to be open before entriesNow is called below, since without one a menu has no
  // entries.
  openChatOf("g-1", proto::CT_GROUP, 0);
  auto post = item("m-post", proto::CONTENT_TYPE_POST, "right");
  // The card's outermost widget is itself the message menu, so a cast is enough here, whereas the
  // sticker row has to be searched.
  Gtk::Widget* card = chat::buildPostCard(*container_, "文章内容", "标题", "1", "7", post);
  auto* cardMenu = dynamic_cast<chat::MessageContextMenu*>(card);
  ASSERT_NE(cardMenu, nullptr);
  // Read before the card is packed into the window: working out the entries needs the open chat
  // and the message, not a widget on screen. 撤回 appears at level 0 because the post is the user's
  // own.
  EXPECT_EQ(cardMenu->entriesNow(),
            (Titles{"复制全部", "引用", "转发", "多选", "撤回", "删除"}));

  auto sticker = item("m-st", proto::CONTENT_TYPE_EXPRESSION, "left");
  Gtk::Widget* row = chat::buildStickerMessage(*container_, "https://cdn/s.png", "left",
                                               sticker.content, 80, 80, sticker);
  content_->pack_start(*card, Gtk::PACK_SHRINK);
  content_->pack_start(*row, Gtk::PACK_SHRINK);
  window_->window().show_all();
  testsupport::drainLoop();
  std::vector<chat::MessageContextMenu*> menus;
  // A std::function, because the lambda calls itself to walk down through nested containers.
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* m = dynamic_cast<chat::MessageContextMenu*>(&w)) menus.push_back(m);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) find(*child);
    }
  };
  find(*row);
  // Exactly one menu in the row: none would leave the sticker without entries later, and a second
  // one would be nested or competing.
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_TRUE(menus[0]->entriesNow().empty());
  // Sets the entries alone, which is enough because the menu is only opened and no title is
  // chosen. Indexing the map creates the type's table if it has none.
  chat::messageMenuSlots().menusByType[proto::CONTENT_TYPE_EXPRESSION].entries =
      [](const core::MessageItem&, proto::ChatType, int) { return Titles{"添加到表情"}; };
  EXPECT_EQ(menuTitles(*menus[0]), Titles{"添加到表情"});
}

}  // namespace
