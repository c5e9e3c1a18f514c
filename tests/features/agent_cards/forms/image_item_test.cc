// The Image item on screen: the box of each variant, addresses of the assets folder (and
// the ones it refuses), network pictures with the Referer that reload when their bound
// address changes, the broken-image icon, the empty address, and a snapshot of an image
// card in both brightnesses.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/manual_clock.h"
#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/a2ui/messages.h"
#include "features/agent_cards/agent_card_bubble.h"
#include "features/agent_cards/views/a2ui_image.h"
#include "features/agent_cards/views/a2ui_surface_view.h"
#include "features/agent_cards/views/agent_card_theme.h"
#include "tests/support/loop.h"
#include "tests/support/standin_stream.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/cached_image.h"
#include "ui/theme/assets.h"

namespace {

using agent_cards::A2uiImage;
using nlohmann::json;

// The path is relative to the assets folder; the tests use it both bare and with "assets/" in
// front, and the two must mean the same file.
constexpr char kImageAsset[] = "images/appIcon/icon_original.png";

// Each test drives surface "s" as an agent would, by sending messages to the controller, and then
// inspects the widgets that a view built from it. The views keep using the controller, so the
// order of teardown matters.
class ImageItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before anything is created. gtest still calls TearDown after a skip,
    // which is why the same test is repeated there.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    agent_cards::addAgentCardCss();
    env_ = std::make_unique<uitest::ImageEnv>();
    // This captures the fixture, so TearDown has to remove it before `logs_` is destroyed.
    a2ui::setLogHook([this](a2ui::LogLevel, const std::string& t) { logs_.push_back(t); });
    window_ = std::make_unique<uitest::TestWindow>(600, 900);
    controller_ = std::make_unique<a2ui::SurfaceController>(
        std::vector<a2ui::Catalog>{agent_cards::buildAgentCatalog()});
    // The surface is created once here, because the component and data messages that follow name
    // "s" and add to it.
    send(R"({"version":"v0.9","createSurface":{"surfaceId":"s","catalogId":")" +
         std::string(a2ui::kBasicCatalogId) + R"("}})");
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // The window goes first because the views in it were built on a reference to the controller.
    // Draining the loop lets work already queued run while the controller and the image
    // environment still exist. Only then are the controller, the log hook and the environment
    // released.
    window_.reset();
    testsupport::drainLoop();
    controller_.reset();
    a2ui::setLogHook({});
    env_.reset();
    // The snapshot test leaves the dark palette applied; this puts light back for whichever test
    // runs next.
    ui::applyPalette(ui::ChatThemeMode::light);
  }
  void send(const std::string& text) {
    // Messages pass through the decoder, so a malformed one fails here with its text. ASSERT in a
    // helper leaves only the helper: the test is marked as failed but its body goes on.
    auto m = a2ui::decodeMessage(json::parse(text));
    ASSERT_TRUE(m.has_value()) << text;
    controller_->handleMessage(*m);
  }
  // Shows components (a JSON array text) on the surface.
  agent_cards::A2uiSurfaceView* show(const std::string& components) {
    send(R"({"version":"v0.9","updateComponents":{"surfaceId":"s","components":)" + components +
         "}}");
    // A managed widget belongs to the container it is put in, so the returned pointer is borrowed
    // and should not be used once other content has taken the view's place.
    auto* view = Gtk::make_managed<agent_cards::A2uiSurfaceView>(*controller_, "s");
    view->showDefinition(controller_->definition("s"));
    window_->setContent(*view);
    // Tests read allocated sizes and content straight after show(), so layout has to be done
    // before it returns.
    uitest::settle();
    return view;
  }
  // The callback returns false even for a match, so the walk goes on and collects every image
  // instead of stopping at the first. Callers rely on the result following the order of the
  // components.
  static std::vector<A2uiImage*> images(Gtk::Widget& root) {
    std::vector<A2uiImage*> out;
    uitest::findWidget(root, [&](Gtk::Widget& w) {
      if (auto* i = dynamic_cast<A2uiImage*>(&w)) out.push_back(i);
      return false;
    });
    return out;
  }
  // Gives null both when the item has no content and when its content is something other than a
  // network picture, such as an asset.
  static ui::CachedNetworkImage* network(A2uiImage& image) {
    return image.content() ? dynamic_cast<ui::CachedNetworkImage*>(image.content()) : nullptr;
  }
  // A failed load also ends the wait, so callers that care must check the phase themselves. The
  // content is looked up again on each pass instead of being held, since the item may replace it
  // while loading.
  void waitShown(A2uiImage& image) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      auto* n = network(image);
      return n && (n->phase() == ui::CachedNetworkImage::Phase::shown ||
                   n->phase() == ui::CachedNetworkImage::Phase::failed);
    }));
    uitest::settle();
  }

  std::unique_ptr<uitest::ImageEnv> env_;
  std::unique_ptr<uitest::TestWindow> window_;
  std::unique_ptr<a2ui::SurfaceController> controller_;
  std::vector<std::string> logs_;
};

TEST_F(ImageItemTest, VariantsGiveTheirBoxesAvatarsAreRoundAndHeadersFullWidth) {
  struct Case {
    const char* variant;
    int side;
    bool round;
  };
  // The empty name stands for a component with no variant at all and expects the same 150 as
  // mediumFeature. Icon and avatar share a side of 32 and differ only in being round.
  const std::vector<Case> cases = {{"icon", 32, false},          {"avatar", 32, true},
                                   {"smallFeature", 50, false},  {"mediumFeature", 150, false},
                                   {"largeFeature", 400, false}, {"", 150, false}};
  std::string components = R"([{"id":"root","component":"Column","children":[)";
  // Every id is followed by a comma, which is valid JSON only because "odd" and "head" come after
  // them. The children therefore run i0 to i5, then odd, then head.
  for (std::size_t i = 0; i < cases.size(); ++i) components += "\"i" + std::to_string(i) + "\",";
  components += R"("odd","head"]})";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    json c = {{"id", "i" + std::to_string(i)}, {"component", "Image"}, {"url", kImageAsset}};
    // The key is left out rather than sent empty, so the last case tests the default.
    if (*cases[i].variant) c["variant"] = cases[i].variant;
    components += "," + c.dump();
  }
  // This closes the array. The odd item is then inserted at size - 1, just before the closing
  // bracket, so the text stays valid JSON.
  components += R"(,{"id":"head","component":"Image","url":"assets/)" + std::string(kImageAsset) +
                R"(","variant":"header","fit":"cover"}])";
  // A variant outside the list fails the item's schema: logged, not drawn.
  components.insert(components.size() - 1,
                    R"(,{"id":"odd","component":"Image","url":"x.png","variant":"poster"})");
  auto* view = show(components);
  const auto found = images(*view);
  // Six cases and the header make seven; the item with the unknown variant adds none. ASSERT stops
  // here because the loop below indexes `found` by case.
  ASSERT_EQ(found.size(), cases.size() + 1);                // drawn by the app's item
  EXPECT_EQ(agent_cards::imageVariantSide("poster"), 150);  // the builder's own default
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].variant);
    EXPECT_EQ(found[i]->source(), A2uiImage::Source::asset);
    EXPECT_FALSE(found[i]->broken());
    ASSERT_NE(found[i]->content(), nullptr);
    // The allocation is measured after layout, so this is the box really given on screen, not just
    // a requested size.
    EXPECT_EQ(found[i]->content()->get_allocated_width(), cases[i].side);
    EXPECT_EQ(found[i]->content()->get_allocated_height(), cases[i].side);
    EXPECT_EQ(found[i]->round(), cases[i].round);
  }
  // "head" is the last child of the column, so it is the last image found.
  A2uiImage* header = found.back();
  EXPECT_EQ(header->source(), A2uiImage::Source::asset);
  // A header has no fixed side: it takes the width of the view, and its height only has to be more
  // than nothing.
  EXPECT_EQ(header->content()->get_allocated_width(), view->get_allocated_width());
  EXPECT_GT(header->content()->get_allocated_height(), 0);
}

TEST_F(ImageItemTest, AssetAddressesStayInsideTheAssetsFolder) {
  const auto plain = agent_cards::cardAssetFile(kImageAsset);
  ASSERT_TRUE(plain.has_value());
  // The "assets/" prefix is optional and leads to the same file.
  EXPECT_EQ(agent_cards::cardAssetFile(std::string("assets/") + kImageAsset), plain);
  // The rows climb out directly, climb out after entering a folder ("images/../../x.png" ends one
  // level above), give an absolute path, give the full path of an asset that is itself allowed by
  // its relative name, name a folder, name a file that does not exist, and leave nothing to look
  // up, either at once or after the prefix.
  const std::vector<std::string> refused = {"../x.png",
                                            "images/../../x.png",
                                            "/etc/hostname",
                                            ui::assetPath(kImageAsset),
                                            "images",
                                            "no/such.png",
                                            "",
                                            "assets/"};
  for (const auto& url : refused) {
    // Clearing for each address makes the count below mean exactly one log line per refusal.
    logs_.clear();
    EXPECT_FALSE(agent_cards::cardAssetFile(url).has_value()) << url;
    EXPECT_EQ(logs_.size(), 1u) << url;
  }
  // On screen: a refused address loads nothing and shows the broken image.
  auto* view = show(R"([{"id":"root","component":"Image","url":"../x.png"}])");
  ASSERT_EQ(images(*view).size(), 1u);
  EXPECT_EQ(images(*view)[0]->source(), A2uiImage::Source::refused);
  EXPECT_TRUE(images(*view)[0]->broken());
}

TEST_F(ImageItemTest, BoundNetworkAddressesLoadWithTheRefererAndReloadWhenTheyChange) {
  env_->serve("a.png", uitest::pngBytes(64, 64, 0xFF2196F3));
  env_->serve("b.png", uitest::pngBytes(64, 64, 0xFFFF5722));
  // The address is put in the data model before the component is shown, so the item finds it the
  // first time it is built.
  send(R"({"version":"v0.9","updateDataModel":{"surfaceId":"s","path":"/img","value":")" +
       env_->url("a.png") + R"("}})");
  auto* view =
      show(R"([{"id":"root","component":"Image","url":{"path":"/img"},"variant":"smallFeature"}])");
  // at(0) throws on an empty list, which fails the test instead of reading past the end.
  A2uiImage* image = images(*view).at(0);
  EXPECT_EQ(image->source(), A2uiImage::Source::network);
  waitShown(*image);
  // waitShown() also returns on a failed load, so success is checked separately.
  EXPECT_EQ(network(*image)->phase(), ui::CachedNetworkImage::Phase::shown);
  // ASSERT guards the [0] on the next line.
  ASSERT_EQ(env_->requestsTo("a.png").size(), 1u);
  EXPECT_EQ(env_->requestsTo("a.png")[0].header("referer"), uitest::kWebOrigin);
  // The picture fades in over a second rather than at once.
  auto* picture = dynamic_cast<agent_cards::A2uiImagePicture*>(network(*image)->get_child());
  ASSERT_NE(picture, nullptr);
  // This test runs on real time; the check comes soon after loading, while the one-second fade is
  // still under way.
  EXPECT_LT(picture->opacityNow(), 1.0);

  // Writing to the model directly, with no new components message, shows that the binding alone
  // updates the item. The same `image` pointer is used afterwards, so the widget is kept and only
  // its content changes.
  controller_->dataModel("s")->set("/img", json(env_->url("b.png")));
  uitest::settle();
  EXPECT_EQ(image->url(), env_->url("b.png"));
  waitShown(*image);
  EXPECT_EQ(env_->requestsTo("b.png").size(), 1u);

  // No such file was served, so the load fails and the item turns to its broken state after having
  // shown two good pictures.
  controller_->dataModel("s")->set("/img", json(env_->url("missing.png")));
  waitShown(*image);
  EXPECT_EQ(network(*image)->phase(), ui::CachedNetworkImage::Phase::failed);
  EXPECT_TRUE(image->broken());
}

TEST_F(ImageItemTest, APictureThatArrivesFadesByTheItemsSecondOnlyAndOneAtHandShowsAtOnce) {
  // The clock stands still unless advanced, so the fade can be checked at exact moments. It is set
  // up before the view so that the fade starts on it.
  core::ScopedManualClock clock;
  env_->serve("red.png", uitest::pngBytes(64, 64, 0xFFFF0000));
  const std::string components = R"([{"id":"root","component":"Image","url":")" +
                                 env_->url("red.png") + R"(","variant":"smallFeature"}])";
  auto* view = show(components);
  A2uiImage* image = images(*view).at(0);
  waitShown(*image);
  auto* picture = dynamic_cast<agent_cards::A2uiImagePicture*>(network(*image)->get_child());
  ASSERT_NE(picture, nullptr);
  // How much of the red picture covers the white ground, as drawn by the loader and all.
  auto drawnOpacity = [&] {
    // Pure red has no green and white has full green, so one minus the green of the pixel is the
    // share covered by the picture: a green of 0.5 means half covered. The point 25, 25 is the
    // middle of the 50-wide smallFeature box.
    const ui::Argb p = uitest::pixelAt(*network(*image), 25, 25, 0xFFFFFFFF);
    return 1.0 - ui::greenOf(p);
  };
  // Drawn and reported opacity must agree. If the loader added a fade of its own the two would
  // multiply, and at 0.5 each the screen would show 0.25.
  EXPECT_NEAR(drawnOpacity(), picture->opacityNow(), 0.02);  // the first frame
  // The steps add up, so the checks fall at 150, 500 and 1000 ms, the last being the end of the
  // fade.
  for (int ms : {150, 350, 500}) {
    clock.advance(std::chrono::milliseconds(ms));
    uitest::settle();
    SCOPED_TRACE(ms);
    EXPECT_GT(picture->opacityNow(), 0.0);
    EXPECT_NEAR(drawnOpacity(), picture->opacityNow(), 0.02);
  }
  EXPECT_DOUBLE_EQ(picture->opacityNow(), 1.0);  // 1 s in
  EXPECT_NEAR(drawnOpacity(), 1.0, 0.01);

  // The same picture again: decoded before, so shown at once.
  auto* again = show(components);
  A2uiImage* second = images(*again).at(0);
  waitShown(*second);
  EXPECT_TRUE(network(*second)->shownAtOnce());
  auto* shown = dynamic_cast<agent_cards::A2uiImagePicture*>(network(*second)->get_child());
  ASSERT_NE(shown, nullptr);
  // The clock has not moved since the second view was built, so full opacity here cannot be a fade
  // that has already finished.
  EXPECT_DOUBLE_EQ(shown->opacityNow(), 1.0);
  // Still one request after two showings: the second did not go back to the server.
  EXPECT_EQ(env_->requestsTo("red.png").size(), 1u);
}

TEST_F(ImageItemTest, TheLoadingRingFillsWithTheBytesReceived) {
  // A slow download of a known size: the first chunk comes at once, the rest later.
  auto body = std::make_shared<standin::StreamedBody>();
  body->size = 4 * 64 * 1024;
  // The pause keeps the download unfinished long enough for a partly filled ring to be seen.
  body->chunkDelay = std::chrono::milliseconds(400);
  // The handler captures the shared pointer by value, so the body stays alive for as long as the
  // server may still be sending it.
  env_->cdn().on("GET", "slow.png", [body](const standin::RecordedRequest&) {
    return standin::Reply{.contentType = "image/png", .stream = body};
  });
  auto* view =
      show(R"([{"id":"root","component":"Image","url":")" + env_->url("slow.png") + R"("}])");
  A2uiImage* image = images(*view).at(0);
  ASSERT_NE(network(*image), nullptr);
  // The child is looked up on every call because it changes when the picture takes the ring's
  // place; the result is then null.
  auto ring = [&] {
    return dynamic_cast<agent_cards::A2uiLoadRing*>(network(*image)->get_child());
  };
  ASSERT_NE(ring(), nullptr);
  // The fraction is optional and has no value until progress is known, so the wait ends only when
  // it can be read. The ring is tested first, since it may already be gone.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return ring() && ring()->fraction(); }));
  EXPECT_GT(*ring()->fraction(), 0.0);
  EXPECT_LT(*ring()->fraction(), 1.0);
  EXPECT_FALSE(
      uitest::writeSnapshot(*network(*image), "agent_cards/image_loading", 0xFFFFFFFF).empty());
  // The card goes while the download goes on: its later reports reach nobody.
  window_->setContent(*Gtk::make_managed<Gtk::Label>("别处"));
  testsupport::drainLoop();
  // Four delays of 400 ms give 1.6 s, counted from after the view was removed.
  const auto downloaded = std::chrono::steady_clock::now() + 4 * body->chunkDelay;
  // The condition is only the passing of time, so the result is not needed. What matters is that
  // the loop keeps running, so that late progress reports are handled while the widgets no longer
  // exist; the test passes by not crashing.
  testsupport::runLoopUntil([&] { return std::chrono::steady_clock::now() >= downloaded; });
}

TEST_F(ImageItemTest, AnEmptyAddressDrawsNothingAndWarnsOnce) {
  // Lines logged during setup are dropped so that only this item's are counted.
  logs_.clear();
  // Nothing was written at "/none", so the bound address resolves to nothing and the item neither
  // loads nor shows the broken icon.
  auto* view = show(R"([{"id":"root","component":"Image","url":{"path":"/none"}}])");
  A2uiImage* image = images(*view).at(0);
  EXPECT_EQ(image->source(), A2uiImage::Source::none);
  EXPECT_EQ(image->content(), nullptr);
  int warnings = 0;
  // The comparison adds 1 for each exact match, so other log lines do not disturb the count.
  for (const auto& l : logs_) warnings += l == "Image widget created with no URL at path: /";
  EXPECT_EQ(warnings, 1);
}

TEST_F(ImageItemTest, SnapshotsOfAnImageCard) {
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // The palette is switched before the view is built, so each round draws a new view in its own
    // colours.
    uitest::usePalette(mode);
    // One card gathers a full-width header, a round avatar, an icon, a small picture and a refused
    // address, so a single snapshot shows the broken image beside the good ones.
    auto* view = show(
        R"([{"id":"root","component":"Card","child":"col"},)"
        R"({"id":"col","component":"Column","children":["head","row","t"]},)"
        R"({"id":"head","component":"Image","url":"images/home/chat_city.png","variant":"header","fit":"cover"},)"
        R"({"id":"row","component":"Row","children":["av","ic","sm","bad"]},)"
        R"({"id":"av","component":"Image","url":"images/appIcon/icon_original.png","variant":"avatar"},)"
        R"({"id":"ic","component":"Image","url":"images/appIcon/icon_original.png","variant":"icon"},)"
        R"({"id":"sm","component":"Image","url":"images/appIcon/icon_original.png","variant":"smallFeature"},)"
        R"({"id":"bad","component":"Image","url":"../secret.png","variant":"smallFeature"},)"
        R"({"id":"t","component":"Text","text":"图片卡片"}])");
    const bool dark = mode == ui::ChatThemeMode::dark;
    // The check is only that a snapshot was produced, not what it looks like; the ground colour
    // follows the mode so that the card is drawn on a fitting background.
    EXPECT_FALSE(uitest::writeSnapshot(*view,
                                       dark ? "agent_cards/image_dark" : "agent_cards/image_light",
                                       dark ? 0xFF111827 : 0xFFFFFFFF)
                     .empty());
  }
}

}  // namespace
