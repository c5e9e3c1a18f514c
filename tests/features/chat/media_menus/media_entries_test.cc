// Which entries the menus of pictures, stickers, files, videos, voices, forms and call
// records offer in both lists, and the pure rules the actions follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/chat/message_menu_media_entries.h"
#include "features/files/download_names.h"

namespace {

using Titles = std::vector<std::string>;
using chat::MenuList;

// Each row becomes a fresh message whose menu is computed without any widget. The whole title
// vector is compared, so the order of the entries is checked as strictly as their presence. In the
// group rows, levels 1 and 2 bring 撤回 on somebody else's message and level 0 does not. A level
// given for a one-to-one chat must change nothing.
TEST(MediaMenuEntries, FollowTypeSideChatLevelAndContentInBothLists) {
  struct Case {
    const char* what;
    proto::ContentType type;
    const char* position;
    proto::ChatType chat;
    int level;
    MenuList list;
    Titles expected;
    // Rows that stop before this field keep "", so only rows whose menu depends on an address or a
    // download name one.
    const char* url = "";           // fileUrl or videoUrl
    // Left at "", the message gets no download record at all, which is different from a record
    // with an empty path.
    const char* downloadPath = "";  // a file's known download path
  };
  const auto I = proto::CONTENT_TYPE_IMAGE;
  const auto S = proto::CONTENT_TYPE_EXPRESSION;
  const auto F = proto::CONTENT_TYPE_FILE;
  const auto V = proto::CONTENT_TYPE_VIDEO;
  const auto A = proto::CONTENT_TYPE_AUDIO;
  const auto FM = proto::CONTENT_TYPE_FORM;
  const auto LV = proto::CONTENT_TYPE_LIVE_VIDEO;
  const auto LA = proto::CONTENT_TYPE_LIVE_AUDIO;
  const auto G = proto::CT_GROUP;
  const auto P = proto::CT_P2P;
  const auto M = MenuList::main;
  const auto SL = MenuList::shareList;
  // A web address stands for an uploaded file or video and a local path for one still pending. Own
  // files and videos with a local path lose 引用 but keep 转发, 多选, 撤回 and 删除.
  const char* web = "https://cdn/x.bin";
  // Call records don't share one order. For an administrator's own call, the video row expects 删除
  // before 撤回 and the voice row the reverse. An own call is also not recallable by right: at level
  // 0 the video call offers only 删除, while an own picture at level 0 offers 撤回. Merging these
  // rules into one would break rows here.
  const std::vector<Case> cases = {
      {"image, other's, member: no recall",
       I,
       "left",
       G,
       0,
       M,
       {"复制", "保存图片", "添加到表情", "引用", "转发", "多选", "删除"}},
      {"image, other's, level 1",
       I,
       "left",
       G,
       1,
       M,
       {"复制", "保存图片", "添加到表情", "引用", "转发", "多选", "撤回", "删除"}},
      {"image, other's, level in a one-to-one chat counts not",
       I,
       "left",
       P,
       2,
       M,
       {"复制", "保存图片", "添加到表情", "引用", "转发", "多选", "删除"}},
      {"image, own",
       I,
       "right",
       P,
       0,
       M,
       {"复制", "保存图片", "添加到表情", "引用", "转发", "多选", "撤回", "删除"}},
      {"sticker, other's, administrator",
       S,
       "left",
       G,
       2,
       M,
       {"添加到表情", "引用", "转发", "多选", "撤回", "删除"}},
      {"sticker, other's, member",
       S,
       "left",
       G,
       0,
       SL,
       {"添加到表情", "引用", "转发", "多选", "删除"}},
      {"file, web address, downloaded, own",
       F,
       "right",
       P,
       0,
       M,
       {"引用", "转发", "多选", "在文件夹中打开", "撤回", "删除"},
       web,
       "/home/u/下载/x.bin"},
      {"file, own pending path, not downloaded",
       F,
       "right",
       G,
       0,
       M,
       {"转发", "多选", "撤回", "删除"},
       "/home/u/x.bin"},
      {"file, other's, share list, member",
       F,
       "left",
       G,
       0,
       SL,
       {"引用", "转发", "多选", "删除"},
       web},
      {"file, other's, share list, downloaded, administrator",
       F,
       "left",
       G,
       2,
       SL,
       {"引用", "转发", "多选", "在文件夹中打开", "撤回", "删除"},
       web,
       "/d/x.bin"},
      {"video, web address, other's member",
       V,
       "left",
       G,
       0,
       M,
       {"引用", "转发", "多选", "下载视频", "删除"},
       web},
      {"video, own pending path",
       V,
       "right",
       P,
       0,
       M,
       {"转发", "多选", "下载视频", "撤回", "删除"},
       "/home/u/v.mp4"},
      {"voice, other's, administrator", A, "left", G, 1, M, {"引用", "多选", "撤回", "删除"}},
      {"voice, other's, member", A, "left", G, 0, M, {"引用", "多选", "删除"}},
      {"form, own: 复制全部 first, always recallable",
       FM,
       "right",
       P,
       0,
       M,
       {"复制全部", "复制", "引用", "转发", "多选", "撤回", "删除"}},
      {"form, other's, member",
       FM,
       "left",
       G,
       0,
       M,
       {"复制", "复制全部", "引用", "转发", "多选", "删除"}},
      {"form, other's, administrator",
       FM,
       "left",
       G,
       2,
       M,
       {"复制", "复制全部", "引用", "转发", "多选", "撤回", "删除"}},
      {"video call, own, member: no recall", LV, "right", G, 0, M, {"删除"}},
      {"video call, own, administrator: 删除 first", LV, "right", G, 2, M, {"删除", "撤回"}},
      {"video call, other's, administrator", LV, "left", G, 2, M, {"撤回", "删除"}},
      {"video call, other's, member", LV, "left", G, 0, M, {"删除"}},
      {"voice call, own, administrator", LA, "right", G, 1, M, {"撤回", "删除"}},
      {"voice call, own, one-to-one", LA, "right", P, 0, M, {"删除"}},
      {"voice call, other's, administrator: no 删除", LA, "left", G, 1, M, {"撤回"}},
      {"voice call, other's, member: nothing", LA, "left", G, 0, M, {}},
      {"the share list has no image menu here", I, "left", G, 0, SL, {}},
      {"text is not a media menu", proto::CONTENT_TYPE_TEXT, "left", G, 0, M, {}},
  };
  // The check in the loop is an EXPECT, so a failing row is reported by its description and the
  // remaining rows still run.
  for (const Case& c : cases) {
    core::MessageItem m;
    m.msgId = "m1";
    m.contentType = c.type;
    m.position = c.position;
    // Both addresses are filled whatever the type, so a row doesn't have to say which one its type
    // reads.
    m.content.set_fileurl(c.url);
    m.content.set_videourl(c.url);
    // This looks at the first character, so "" leaves the record unset. The pointer itself must
    // not be null.
    if (*c.downloadPath) m.downloadRecord = core::DownloadRecord{c.downloadPath};
    EXPECT_EQ(chat::mediaMenuEntries(m, c.chat, c.level, c.list), c.expected) << c.what;
  }
}

// Three pure rules are checked with plain values: what adding a sticker should do, which address a
// picture can be sent with, and what name a download gets.
TEST(MediaMenuRules, StickerAdditionsImageAddressesAndDownloadNames) {
  using K = chat::StickerAddition::Kind;
  struct Sticker {
    const char* expressionId;
    std::int64_t stickerId;
    // An expected {} is the default value, given when neither id can be used.
    chat::StickerAddition expected;
  };
  // Both "0" and "" count as having no expression id. Then a sticker id of 31 asks for a creation,
  // whose own id stays 0. A usable expression id wins over the sticker id, so "101" with 31 still
  // adds by id 101. The text must be a number as a whole: "1x" is not read as 1.
  for (const Sticker& s : std::vector<Sticker>{{"0", 0, {}},
                                               {"", 0, {}},
                                               {"0", 31, {K::create, 0}},
                                               {"", 31, {K::create, 0}},
                                               {"101", 0, {K::addById, 101}},
                                               {"101", 31, {K::addById, 101}},
                                               {"1x", 0, {}}}) {
    EXPECT_EQ(chat::stickerAdditionOf(s.expressionId, s.stickerId), s.expected)
        << s.expressionId << " / " << s.stickerId;
  }

  const std::string recorded = "https://cdn/up/a.png";
  // A web address is used as it is, even though a recorded one is at hand.
  EXPECT_EQ(chat::sendableImageAddress("https://cdn/b.png", &recorded), "https://cdn/b.png");
  // A local path can't be sent, so the recorded upload address takes its place.
  EXPECT_EQ(chat::sendableImageAddress("/home/u/a.png", &recorded), recorded);
  // Without a record, the local path gives an empty string and not the path itself.
  EXPECT_EQ(chat::sendableImageAddress("/home/u/a.png", nullptr), "");

  // The name of an address's file: no query or fragment, percent-decoded; what decoding
  // brings back of a path is taken away by the safe-name rule.
  struct Name {
    const char* url;
    const char* name;
    const char* safe;
  };
  // The order of the steps matters. The query goes before the last slash is looked for, or
  // "?e=1&token=a/b" would give "b". Decoding comes after the split, so "a%2F..%2Fb" is one
  // segment that turns into "a/../b", and the download-name rule then cuts it to "b". A trailing
  // slash is skipped, and a malformed escape such as "%zz" stays as written.
  for (const Name& n : std::vector<Name>{
           {"https://cdn/v/report.final.mp4", "report.final.mp4", "report.final.mp4"},
           {"https://cdn/v/report.final.mp4?e=1&token=a/b", "report.final.mp4", "report.final.mp4"},
           {"https://cdn/v/x?y", "x", "x"},
           {"https://cdn/v/%E4%BC%9A%E8%AE%AE.mp4#t=3", "会议.mp4", "会议.mp4"},
           {"https://cdn/v/a%2F..%2Fb", "a/../b", "b"},
           {"https://cdn/v/..", "..", "m1"},
           {"https://cdn/v/clip/", "clip", "clip"},
           {"https://cdn/v/bad%zz.mp4", "bad%zz.mp4", "bad%zz.mp4"},
       }) {
    EXPECT_EQ(files::fileNameOfAddress(n.url), n.name) << n.url;
    // The second argument is the fallback for names with nothing usable left: ".." becomes "m1".
    EXPECT_EQ(files::safeDownloadName(files::fileNameOfAddress(n.url), "m1"), n.safe) << n.url;
  }
}

}  // namespace
