// The media menus' entries acting against the stand-in service and the real clipboard:
// picture copies and saves, stickers, video downloads, quotes, forms, the local-path rule
// and the share list's menus and taps.
#include <glib/gstdio.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "features/files/download_names.h"
#include "features/files/video_download.h"
#include "tests/features/chat/media_menus/media_menu_env.h"

namespace {

using mediamenutest::MediaMenuTest;
using Titles = std::vector<std::string>;

constexpr char kChat[] = "u-peer";
constexpr std::uint32_t kLeft = 0xE04030;
constexpr std::uint32_t kRight = 0x3060C0;

class MediaMenus : public MediaMenuTest {
 protected:
  void SetUp() override {
    MediaMenuTest::SetUp();
    if (IsSkipped()) return;
    openChatOf(kChat, proto::CT_P2P);
  }
  std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A PNG of the stand-in's picture written to a file of this device.
  std::string ownPictureFile(const std::string& name) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << standin::menuPicturePng();
    return path;
  }
  bool picturesPixelsOnClipboard(int tolerance) {
    const std::string png = clipboardByXclip("image/png");
    EXPECT_EQ(png.compare(0, 4, "\x89PNG"), 0) << "not PNG on the clipboard";
    int width = 0;
    const bool left = near(pixelOf(png, 3, 8, &width), kLeft, tolerance);
    EXPECT_EQ(width, standin::kMenuPictureWidth);
    return left && near(pixelOf(png, 20, 8), kRight, tolerance);
  }
};

// 复制 puts the picture itself on the clipboard as one PNG item under the picture's name,
// whatever format the CDN holds it in (JPEG, GIF and WebP turned into PNG first).
TEST_F(MediaMenus, ImageCopyPutsThePicturesPixelsOnTheClipboardAsPng) {
  struct Case {
    const char* file;
    int tolerance;  // JPEG is lossy
  };
  for (const Case& c : std::vector<Case>{
           {"photo.png", 0}, {"photo.jpg", 24}, {"photo.gif", 0}, {"photo.webp", 0}}) {
    SCOPED_TRACE(c.file);
    setClipboard("旧内容");
    auto m = image(std::string("m-") + c.file, picture(c.file));
    hold(kChat, m, false);
    auto run = core::launch(chat::copyMessageImage(*container_, kChat, m));
    ASSERT_TRUE(finished(run));
    EXPECT_TRUE(run.get());
    EXPECT_TRUE(toastShown("图片已复制"));
    EXPECT_TRUE(picturesPixelsOnClipboard(c.tolerance));
  }
  // One picture item, and the name for programs that ask for one.
  const std::string targets = clipboardByXclip("TARGETS");
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("image/jpeg"), std::string::npos) << targets;
  EXPECT_EQ(clipboardByXclip("FILE_NAME"), "photo.png");

  // Through the menu as well; a body that is no picture copies nothing.
  setClipboard("旧内容");
  auto& menu = menuFor(image("m-menu", picture("photo.jpg")));
  menu.choose("复制");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() != "旧内容"; }));
  EXPECT_TRUE(picturesPixelsOnClipboard(24));
  setClipboard("旧内容");
  for (const char* bad : {"page.png", "missing.png"}) {
    auto run =
        core::launch(chat::copyMessageImage(*container_, kChat, image("m-bad", picture(bad))));
    ASSERT_TRUE(finished(run));
    EXPECT_FALSE(run.get()) << bad;
  }
  EXPECT_EQ(clipboardText(), "旧内容");
}

// 保存图片: a web picture once, named by a new compact UUID and the type its bytes show; an
// unknown type as .png; a 404 or an error page says "文件错误" and leaves nothing.
TEST_F(MediaMenus, SaveImageNamesByUuidAndTypeAndFailuresLeaveNothing) {
  struct Case {
    const char* file;
    const char* extension;  // "" : the save fails
  };
  const std::regex uuidName("[0-9a-f]{32}\\.([a-z]+)");
  for (const Case& c : std::vector<Case>{{"photo.png", "png"},
                                         {"photo.gif", "gif"},
                                         {"unknown", "png"},
                                         {"missing.png", ""},
                                         {"page.png", ""}}) {
    SCOPED_TRACE(c.file);
    g_mkdir_with_parents(downloads_.c_str(), 0700);
    for (const std::string& n : downloaded()) g_unlink((downloads_ + "/" + n).c_str());
    toasts_->closeAll();
    auto& menu = menuFor(image(std::string("m-") + c.file, picture(c.file)));
    const std::size_t before =
        service_->requestsTo(std::string(standin::kMenuPicturesPrefix) + c.file).size();
    menu.choose("保存图片");
    const std::string expectedToast = *c.extension ? "保存成功，文件保存在下载目录" : "文件错误";
    ASSERT_TRUE(waitForToast(expectedToast)) << testing::PrintToString(toastTexts());
    EXPECT_EQ(service_->requestsTo(std::string(standin::kMenuPicturesPrefix) + c.file).size(),
              before + 1)
        << "downloaded once";
    const auto names = downloaded();
    if (!*c.extension) {
      EXPECT_TRUE(names.empty()) << names.front();
      continue;
    }
    ASSERT_EQ(names.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(names[0], match, uuidName)) << names[0];
    EXPECT_EQ(match[1], c.extension);
    if (std::string(c.file) == "photo.png") {
      EXPECT_EQ(fileText(downloads_ + "/" + names[0]), standin::menuPicturePng());
    }
  }
}

// A received message naming a path of this device copies, saves and opens nothing; the
// user's own pending picture copies and saves from its path, and its video opens in place.
TEST_F(MediaMenus, OnlyItemsMadeHereReadLocalFiles) {
  const std::string own = ownPictureFile("本机图片.png");
  auto received = image("m-recv", "/etc/hostname");
  hold(kChat, received, false);
  auto receivedVideo = videoMessage("m-recv-v", "/etc/hostname");
  hold(kChat, receivedVideo, false);
  setClipboard("旧内容");
  auto& bad = menuFor(received);
  bad.choose("复制");
  bad.choose("保存图片");
  menuFor(receivedVideo).choose("下载视频");
  auto run = core::launch(chat::copyMessageImage(*container_, kChat, received));
  ASSERT_TRUE(finished(run));
  EXPECT_FALSE(run.get());
  testsupport::drainLoop();
  EXPECT_EQ(clipboardText(), "旧内容");
  EXPECT_TRUE(downloaded().empty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(toastTexts().empty());

  auto mine = image("m-own", own, "right");
  hold(kChat, mine, true);
  auto& good = menuFor(mine);
  good.choose("复制");
  ASSERT_TRUE(waitForToast("图片已复制"));
  EXPECT_TRUE(picturesPixelsOnClipboard(0));
  EXPECT_EQ(clipboardByXclip("FILE_NAME"), "photo.png");
  good.choose("保存图片");
  ASSERT_TRUE(waitForToast("保存成功，文件保存在下载目录"));
  const auto names = downloaded();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("[0-9a-f]{32}\\.png"))) << names[0];

  const std::string clip = dir_.file("本机视频.mp4");
  std::ofstream(clip, std::ios::binary) << "mp4";
  auto ownVideo = videoMessage("m-own-v", clip);
  ownVideo.position = "right";
  hold(kChat, ownVideo, true);
  menuFor(ownVideo).choose("下载视频");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, Titles{clip});

  // Its own missing file: nothing copied, no toast.
  toasts_->closeAll();
  auto gone = image("m-gone", dir_.file("不存在.png"), "right");
  hold(kChat, gone, true);
  auto missing = core::launch(chat::copyMessageImage(*container_, kChat, gone));
  ASSERT_TRUE(finished(missing));
  EXPECT_FALSE(missing.get());
  EXPECT_TRUE(toastTexts().empty());
}

// 添加到表情: a picture by its address (a local one by its recorded upload, else not at
// all), a pack sticker by its picture, a sticker with an id by that id; "0" with sticker id
// 0 adds nothing; refusals toast their msg, failed requests "网络错误".
TEST_F(MediaMenus, AddToStickersFollowsTheStickerRulesAndAnswers) {
  stickers_->setKnown({{101, "https://cdn/s/101.gif"}});
  auto web = image("m-web", picture("photo.png"));
  menuFor(web).choose("添加到表情");
  ASSERT_TRUE(waitForToast("添加成功"));
  EXPECT_EQ(menus_->createRequests(), Titles{picture("photo.png")});
  EXPECT_EQ(reloads_, 1);

  const std::string own = ownPictureFile("a.png");
  auto pending = image("m-pending", own, "right");
  hold(kChat, pending, true);
  auto& pendingMenu = menuFor(pending);
  pendingMenu.choose("添加到表情");  // no recorded upload yet: nothing sent
  testsupport::drainLoop();
  EXPECT_EQ(menus_->createRequests().size(), 1u);
  container_->get(chat::messageListProvider, std::string(kChat))->uploadedMediaUrls()["m-pending"] =
      "https://cdn/up/a.png";
  pendingMenu.choose("添加到表情");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return reloads_ == 2; }));
  EXPECT_EQ(menus_->createRequests()[1], "https://cdn/up/a.png");

  auto sticker = [&](const std::string& id, const std::string& expressionId,
                     std::int64_t stickerId) {
    auto m = item(id, proto::CONTENT_TYPE_EXPRESSION, "left", "");
    m.content.set_imageurl("https://cdn/s/" + id + ".gif");
    m.content.set_expressionid(expressionId);
    m.content.set_stickerid(stickerId);
    return m;
  };
  menuFor(sticker("bare", "0", 0)).choose("添加到表情");
  testsupport::drainLoop();
  EXPECT_EQ(menus_->createRequests().size(), 2u);
  EXPECT_TRUE(stickers_->addRequests().empty());

  menuFor(sticker("pack", "0", 31)).choose("添加到表情");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return menus_->createRequests().size() == 3; }));
  EXPECT_EQ(menus_->createRequests()[2], "https://cdn/s/pack.gif");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return reloads_ == 3; }));  // its answer is in

  toasts_->closeAll();
  auto& byId = menuFor(sticker("known", "101", 0));
  byId.choose("添加到表情");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return reloads_ == 4; }));
  EXPECT_TRUE(toastShown("添加成功"));
  EXPECT_EQ(stickers_->addRequests(), std::vector<std::int64_t>{101});
  byId.choose("添加到表情");  // already the user's: the service's msg
  ASSERT_TRUE(waitForToast(standin::kExpressionExists));
  toasts_->closeAll();
  stickers_->setHttpStatus(500);
  byId.choose("添加到表情");
  ASSERT_TRUE(waitForToast("网络错误"));
  menus_->setCreateRefusal(0, "图片过大");
  menuFor(web).choose("添加到表情");
  ASSERT_TRUE(waitForToast("图片过大"));
}

// 下载视频: the name from the address (no query), "(n)" before the last "." when taken; one
// download at a time; a failure (404, a status other than 200) leaves neither its progress
// entry nor a file; hostile names stay inside the folder.
TEST_F(MediaMenus, VideoDownloadNamesOneAtATimeFailuresAndHostileNames) {
  const std::string clip = standin::menuVideoBytes();
  auto m = videoMessage("m-v", video("report.final.mp4") + "?e=1700000000&token=abc");
  auto& menu = menuFor(m);
  std::vector<files::ChatDownloadProgress> published;
  auto sub = container_->get(files::chatDownloadProgressProvider)
                 ->listen([&](const files::ChatDownloadProgress& p) { published.push_back(p); });
  for (const char* expected : {"report.final.mp4", "report.final(1).mp4"}) {
    toasts_->closeAll();
    menu.choose("下载视频");
    ASSERT_TRUE(waitForToast("视频下载成功")) << expected;
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(fileText(downloads_ + "/" + expected), clip) << expected;
  }
  EXPECT_EQ(downloaded(), (Titles{"report.final(1).mp4", "report.final.mp4"}));
  EXPECT_TRUE(container_->get(files::chatDownloadProgressProvider)->get().empty());
  for (const auto& p : published) {
    for (const auto& [id, percent] : p) EXPECT_EQ(id, "m-v");
  }

  // Another download running: refused with its toast.
  controller()->trackDownloadProgress("m-other", 1, 10);
  toasts_->closeAll();
  menu.choose("下载视频");
  ASSERT_TRUE(waitForToast("其他文件下载中，请稍后"));
  controller()->removeChatProgress("m-other");

  for (const char* bad : {"missing.mp4", "partial.mp4"}) {
    SCOPED_TRACE(bad);
    toasts_->closeAll();
    menuFor(videoMessage(std::string("m-") + bad, video(bad))).choose("下载视频");
    ASSERT_TRUE(waitForToast("视频下载出现错误"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(container_->get(files::chatDownloadProgressProvider)->get().empty());
    EXPECT_EQ(downloaded().size(), 2u) << "nothing new, no hidden leftover";
  }

  // Names another user chose: each lands as one plain file inside the folder.
  const std::string parent = dir_.path();
  const auto parentBefore = [&] {
    std::vector<std::string> names;
    GDir* d = g_dir_open(parent.c_str(), 0, nullptr);
    while (const char* n = g_dir_read_name(d)) names.push_back(n);
    g_dir_close(d);
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto outside = parentBefore();
  for (const std::string& name :
       {std::string(".."), files::fileNameOfAddress("https://c/a%2F..%2Fb"),
        files::fileNameOfAddress("https://c/x?y")}) {
    SCOPED_TRACE(name);
    const auto before = downloaded();
    auto run =
        core::launch(files::downloadVideo(*container_, video("report.final.mp4"), name, "m-h"));
    ASSERT_TRUE(finished(run));
    const auto after = downloaded();
    ASSERT_EQ(after.size(), before.size() + 1);
  }
  EXPECT_EQ(parentBefore(), outside);
  for (const char* n : {"b", "x", "video.mp4"}) {
    EXPECT_TRUE(g_file_test((downloads_ + "/" + n).c_str(), G_FILE_TEST_IS_REGULAR)) << n;
  }
}

// 引用 of pictures: a web address as it is, a pending picture by its recorded upload, and
// without one no address at all; other types quote their own text.
TEST_F(MediaMenus, QuotesOfPicturesNeverCarryAPathOfThisDevice) {
  const std::string own = ownPictureFile("q.png");
  auto pending = image("m-q", own, "right");
  hold(kChat, pending, true);
  menuFor(image("m-web", picture("photo.png"))).choose("引用");
  menuFor(pending).choose("引用");
  container_->get(chat::messageListProvider, std::string(kChat))->uploadedMediaUrls()["m-q"] =
      "https://cdn/up/q.png";
  menuFor(pending).choose("引用");
  auto voice = item("m-a", proto::CONTENT_TYPE_AUDIO, "left", "");
  voice.content.set_audioduration(7);
  menuFor(voice).choose("引用");
  ASSERT_EQ(quotes_.size(), 4u);
  EXPECT_EQ(quotes_[0].quote.imageUrl, picture("photo.png"));
  EXPECT_EQ(quotes_[0].quote.preview, "王五: 图片消息");
  EXPECT_EQ(quotes_[0].quote.imageName, "photo.jpg");
  EXPECT_EQ(quotes_[1].quote.imageUrl, "");
  EXPECT_EQ(quotes_[2].quote.imageUrl, "https://cdn/up/q.png");
  EXPECT_EQ(quotes_[3].quote.preview, "王五: 7 ''");
}

// Forms: 复制全部 copies the JSON, 复制 runs the bubble's copy; both say "复制成功". 撤回 of a
// picture hands the recall its web address (a path: none), 在文件夹中打开 does nothing.
TEST_F(MediaMenus, FormCopiesRecallAddressesAndTheFolderEntry) {
  auto form = item("m-f", proto::CONTENT_TYPE_FORM, "left", "");
  form.content.set_formjson(R"({"a":{"label":"姓名"}})");
  int bubbleCopies = 0;
  auto* menu = Gtk::make_managed<chat::MessageContextMenu>(
      *container_, Gtk::make_managed<Gtk::Label>("表单"), form, [&] { ++bubbleCopies; });
  content_->pack_start(*menu, Gtk::PACK_SHRINK);
  window_->window().show_all();
  testsupport::drainLoop();
  setClipboard("旧内容");
  menu->choose("复制全部");
  ASSERT_TRUE(waitForToast("复制成功"));
  EXPECT_EQ(clipboardText(), R"({"a":{"label":"姓名"}})");
  toasts_->closeAll();
  menu->choose("复制");
  EXPECT_EQ(bubbleCopies, 1);
  EXPECT_TRUE(toastShown("复制成功"));

  chat::recallAnswerSlots().applyRecallResult = recorder(false);  // the answers, recorded
  for (const std::string& url : {picture("photo.png"), std::string("/etc/hostname")}) {
    auto m = image("m-r" + std::to_string(recalls_.size()), url, "right");
    menuFor(m).choose("撤回");
    answer("确 认");
  }
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return recalls_.size() == 2; }));
  EXPECT_EQ(recalls_[0].request.imageUrls, Titles{picture("photo.png")});
  EXPECT_TRUE(recalls_[1].request.imageUrls.empty() || recalls_[1].request.imageUrls[0].empty());

  auto file = item("m-file", proto::CONTENT_TYPE_FILE, "left", "");
  file.content.set_fileurl("https://cdn/f.pdf");
  file.downloadRecord = core::DownloadRecord{dir_.file("f.pdf")};
  auto& fileMenu = menuFor(file);
  EXPECT_EQ(fileMenu.entriesNow(), (Titles{"引用", "转发", "多选", "在文件夹中打开", "删除"}));
  fileMenu.choose("在文件夹中打开");
  testsupport::drainLoop();
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(question(), nullptr);
}

// The share picture's list: its file and sticker menus from the same rules, 多选 there does
// nothing; a tap on a file downloads it, on a pack sticker opens the pack by id alone.
TEST_F(MediaMenus, ShareListMenusAndTaps) {
  auto& slots = chat::messageMenuSlots();
  auto file = item("m-sf", proto::CONTENT_TYPE_FILE, "left", "");
  file.content.set_fileurl(video("report.final.mp4"));
  file.content.set_filename("会议录像.mp4");
  auto pack = item("m-sp", proto::CONTENT_TYPE_EXPRESSION, "left", "");
  pack.content.set_imageurl("https://cdn/s/p.gif");
  pack.content.set_stickerid(31);
  pack.content.set_stickerpackid(3);
  auto bare = pack;
  bare.msgId = "m-sb";
  bare.content.set_stickerid(0);
  for (const auto* m : {&file, &pack, &bare}) hold(kChat, *m, false);

  ASSERT_TRUE(slots.shareListMenusByType.contains(proto::CONTENT_TYPE_FILE));
  ASSERT_TRUE(slots.shareListMenusByType.contains(proto::CONTENT_TYPE_EXPRESSION));
  EXPECT_FALSE(slots.shareListMenusByType.contains(proto::CONTENT_TYPE_IMAGE));
  EXPECT_EQ(
      slots.shareListMenusByType[proto::CONTENT_TYPE_EXPRESSION].entries(pack, proto::CT_P2P, 0),
      (Titles{"添加到表情", "引用", "转发", "多选", "删除"}));
  EXPECT_EQ(slots.shareListMenusByType[proto::CONTENT_TYPE_FILE].entries(file, proto::CT_GROUP, 1),
            (Titles{"引用", "转发", "多选", "撤回", "删除"}));

  auto* anchor = Gtk::make_managed<Gtk::Label>("分享");
  content_->pack_start(*anchor, Gtk::PACK_SHRINK);
  window_->window().show_all();
  chat::MessageMenuContext context;
  context.container = container_.get();
  context.anchor = anchor;
  context.chat = conversations::currentChat(*container_);
  int multiSelects = 0;
  slots.startMultiSelectWith = [&](core::Container&, const core::MessageItem&) { ++multiSelects; };
  context.message = file;
  slots.shareListMenusByType[proto::CONTENT_TYPE_FILE].onSelected(context, "多选");
  slots.menusByType[proto::CONTENT_TYPE_FILE].onSelected(context, "多选");
  EXPECT_EQ(multiSelects, 1) << "only the chat's list selects";

  std::vector<std::pair<std::string, std::int64_t>> packs;
  chat::rowSlots().openStickerPack = [&](Gtk::Widget&, const std::string& url, std::int64_t id) {
    packs.emplace_back(url, id);
  };
  for (const auto* m : {&pack, &bare}) {
    context.message = *m;
    slots.shareListTaps[proto::CONTENT_TYPE_EXPRESSION](context);
  }
  EXPECT_EQ(packs, (std::vector<std::pair<std::string, std::int64_t>>{{"", 3}}));

  context.message = file;
  slots.shareListTaps[proto::CONTENT_TYPE_FILE](context);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, Titles{downloads_ + "/会议录像.mp4"});
  EXPECT_EQ(fileText(downloads_ + "/会议录像.mp4"), standin::menuVideoBytes());
}

}  // namespace
