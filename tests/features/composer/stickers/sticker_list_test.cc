#include <nlohmann/json.hpp>

#include "core/log/log.h"
#include "features/composer/stickers/sticker_api.h"
#include "features/composer/stickers/views/sticker_grid.h"
#include "tests/features/composer/stickers/sticker_test_env.h"
#include "ui/images/network_image_view.h"

namespace stickertest {
namespace {

using composer::StickerPack;

class StickerListTest : public StickerTest {};

TEST_F(StickerListTest, CoversOwnershipAndOrderComeFromTheList) {
  // Three packs for three readings of the creator: the signed-in user, an explicit null and no
  // field at all.
  const auto packs = nlohmann::json::array(
      {{{"id", 7},
        {"name", "空的开头"},
        {"createBy", kMe},
        {"stickerItems",
         {{{"id", 1}, {"name", "a"}, {"url", ""}},
          {{"id", 2}, {"name", "b"}, {"url", "k/2.png"}},
          {{"id", 3}, {"name", "c"}, {"url", "k/3.png"}}}}},
       {{"id", 8},
        {"name", "无表情"},
        {"createBy", nullptr},
        {"stickerItems", nlohmann::json::array()}},
       {{"id", 9}, {"name", "都空"}, {"stickerItems", {{{"id", 4}, {"name", "d"}, {"url", ""}}}}}});
  service->onJson("POST", composer::kStickerListPath, {{"stickerPacks", packs}});
  reload();
  const auto& list = packList()->state();
  ASSERT_EQ(list.size(), 3u);
  // The cover is the first address that is not empty: sticker 1 has none, so sticker 2 gives
  // "k/2.png". With no usable address the cover stays empty.
  EXPECT_EQ(list[0].cover, "k/2.png");
  EXPECT_TRUE(composer::isOwnStickerPack(list[0]));
  EXPECT_EQ(list[1].cover, "");
  // A null creator reads as an empty text and is accepted, but it does not make the pack one's
  // own. The missing field of pack 9 ends the same way.
  EXPECT_EQ(list[1].createBy, "");
  EXPECT_FALSE(composer::isOwnStickerPack(list[1]));
  EXPECT_EQ(list[2].cover, "");
  EXPECT_FALSE(composer::isOwnStickerPack(list[2]));
  EXPECT_EQ(list[0].stickers.size(), 3u);
  // Being added means being in the list, whoever made the pack: 8 is there and not owned, 10 is
  // not there.
  EXPECT_TRUE(packList()->isStickerPackAdded(8));
  EXPECT_FALSE(packList()->isStickerPackAdded(10));
  // An empty cover draws the face image, not a network picture.
  Gtk::Widget* face = composer::stickerPicture("", 50);
  Gtk::Widget* own = composer::stickerPicture("k/2.png", 50);
  EXPECT_NE(dynamic_cast<Gtk::Image*>(face), nullptr);
  EXPECT_NE(dynamic_cast<ui::NetworkImageView*>(own), nullptr);
  // The two pictures were never put into a container that would own them, so they are deleted
  // here.
  delete face;
  delete own;
}

TEST_F(StickerListTest, RefusedOrBrokenAnswersKeepTheList) {
  // One pack is loaded first, so that a list kept can be told from a list emptied.
  stickers->addPackOf("旧的", kMe, 2);
  reload();
  ASSERT_EQ(packList()->state().size(), 1u);
  std::vector<std::string> log;
  // The sink writes into the local `log` by reference, so the previous sink must be put back
  // before this test returns.
  auto previous = core::setAppLogSink([&](std::string_view line) { log.emplace_back(line); });

  service->onJson("POST", composer::kStickerListPath, nullptr, 0, "服务繁忙");
  reload();
  // A refusal with code 0 shows the general text, not the message of the service.
  EXPECT_TRUE(waitToast("网络错误"));
  EXPECT_EQ(packList()->state().size(), 1u);

  toasts->closeAll();
  // The count before the reload is the baseline. The pack lacks its sticker field, so the answer
  // must leave a trace in the log, but no toast.
  const std::size_t logged = log.size();
  service->onJson("POST", composer::kStickerListPath,
                  {{"stickerPacks", {{{"id", 1}, {"name", "缺表情字段"}}}}});
  reload();
  EXPECT_EQ(packList()->state().size(), 1u);
  EXPECT_GT(log.size(), logged);
  EXPECT_TRUE(toastTexts().empty());

  // A code that only an int cast would make 1 is no success.
  for (const char* code : {"4294967297", "1.5", "222222222222222222222"}) {
    toasts->closeAll();
    service->on("POST", composer::kStickerListPath, [code](const standin::RecordedRequest&) {
      // The data is a valid empty list: were the code taken for 1, the pack would vanish and the
      // size check would show it.
      return standin::Reply{.body = std::string(R"({"code":)") + code +
                                    R"(,"data":{"stickerPacks":[]}})"};
    });
    reload();
    EXPECT_TRUE(waitToast("网络错误")) << code;
    EXPECT_EQ(packList()->state().size(), 1u) << code;
  }

  // An id too large for a whole number is refused like any other wrong type.
  for (const char* id : {"1e300", "2.5"}) {
    const std::size_t before = log.size();
    service->on("POST", composer::kStickerListPath, [id](const standin::RecordedRequest&) {
      return standin::Reply{.body = std::string(R"({"code":1,"data":{"stickerPacks":[{"id":)") +
                                    id + R"(,"name":"浮点","stickerItems":[]}]}})"};
    });
    reload();
    EXPECT_EQ(packList()->state().size(), 1u) << id;
    EXPECT_GT(log.size(), before) << id;
  }
  // Closed so that the empty toast list below speaks for the failed request alone.
  toasts->closeAll();

  service->on("POST", composer::kStickerListPath, [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", ""};
  });
  reload();
  EXPECT_EQ(packList()->state().size(), 1u);
  EXPECT_TRUE(toastTexts().empty());
  core::setAppLogSink(previous);
}

TEST_F(StickerListTest, SortTextCountsDownAsStrings) {
  std::vector<StickerPack> packs(3);
  packs[0].id = 30;
  packs[1].id = 10;
  packs[2].id = 20;
  // The sort value is the size minus the index: 3 - 0, 3 - 1, 3 - 2. The ids themselves play no
  // part in it, and both values are written as JSON strings.
  EXPECT_EQ(composer::sortArrayText(packs),
            R"([{"id":"30","sort":"3"},{"id":"10","sort":"2"},{"id":"20","sort":"1"}])");
  EXPECT_EQ(composer::sortArrayText({}), "[]");
}

TEST_F(StickerListTest, SignOutDiscardsTheList) {
  stickers->addPackOf("一", kMe, 1);
  reload();
  ASSERT_EQ(packList()->state().size(), 1u);
  // Dropping the provider discards its state; the next read starts from an empty list rather than
  // the old packs.
  app::appContainer().discard(composer::stickerPackListProvider);
  EXPECT_TRUE(packList()->state().empty());
}

}  // namespace
}  // namespace stickertest
