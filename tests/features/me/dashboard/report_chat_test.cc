// Reporting a chat: the body sent for each kind of chat, with and without evidence, and what
// a refusal or a failure leaves; the "举报" slots of the chat page and its information page.
#include <gdkmm/pixbuf.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "core/config/media_urls.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/files/object_store_region.h"
#include "features/files/upload_key.h"
#include "features/me/dashboard/dashboard_install.h"
#include "features/me/dashboard/report_chat_dialog.h"
#include "tests/features/me/dashboard/dashboard_env.h"
#include "tests/support/standin_object_store.h"
#include "ui/theme/palette.h"

namespace {

class ReportChatTest : public dashtest::DashboardEnv {
 protected:
  void SetUp() override {
    DashboardEnv::SetUp();
    if (IsSkipped()) return;
    store_ = std::make_unique<standin::StandinObjectStore>(*service_);
    store_->serveTokenEndpoints();
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    core::setSettings(s);
    // The image bases and the upload region are both kept once worked out, so they are dropped
    // after the settings changed; otherwise values from an earlier test would be used.
    core::resetCdnBases();
    files::clearRegionCache();
  }
  void TearDown() override {
    // Without a display SetUp was skipped and there is nothing to take down.
    if (!testsupport::haveDisplay()) return;
    DashboardEnv::TearDown();
    // Dropped after the base class put the old settings back, so that the next use works out its
    // values from those.
    core::resetCdnBases();
    files::clearRegionCache();
    if (!picture_.empty()) g_remove(picture_.c_str());
  }

  // The form lives inside its dialog, so the returned reference ends when the route closes. A
  // later call replaces route_.
  community::ReportForm& open(const std::string& name, const std::string& id,
                              proto::ChatType type) {
    route_ = me::openReportChatDialog(*page_, name, id, type);
    uitest::settle();
    auto* form = topAs<community::ReportForm>();
    EXPECT_NE(form, nullptr);
    return *form;
  }
  void fill(community::ReportForm& form, const std::string& reason, const std::string& text) {
    form.chooseReason(reason);
    form.contentField().get_buffer()->set_text(text);
    uitest::settle();
  }
  // Submits and waits until the answer was handled.
  void submit(community::ReportForm& form) {
    const std::size_t before = me_->reportBodies().size();
    form.submitButton().clicked();
    // A report that was taken closes the dialog, and the form goes with it.
    ASSERT_TRUE(waitFor([&] {
      return me_->reportBodies().size() == before + 1 &&
             (!route_->isOpen() || !form.submitting());
    }));
  }
  std::string lastToast() const {
    auto texts = overlay_->toastTexts();
    return texts.empty() ? "" : texts.back();
  }

  std::unique_ptr<standin::StandinObjectStore> store_;
  std::shared_ptr<ui::DialogRoute> route_;
  std::string picture_;
};

// The bodies are compared as whole strings, so the order of the fields counts too. A group is sent
// as chatType 2 and a bot as 3; without evidence the url field is still there, but empty.
TEST_F(ReportChatTest, EachKindOfChatSendsItsOwnTypeAndId) {
  const struct {
    const char* name;
    const char* id;
    proto::ChatType type;
    const char* body;
  } cases[] = {
      {"周末骑行群", "200001", proto::CT_GROUP,
       R"({"chatId":"200001","chatType":2,"chatName":"周末骑行群","content":"发广告",)"
       R"("url":"","reason":"垃圾广告"})"},
      {"天气助手", "300001", proto::CT_BOT,
       R"({"chatId":"300001","chatType":3,"chatName":"天气助手","content":"发广告",)"
       R"("url":"","reason":"垃圾广告"})"},
  };
  for (const auto& c : cases) {
    auto& form = open(c.name, c.id, c.type);
    EXPECT_EQ(form.titleLabel().get_text(), c.name);
    fill(form, "垃圾广告", "发广告");
    submit(form);
    EXPECT_EQ(me_->reportBodies().back(), c.body);
    EXPECT_TRUE(waitFor([&] { return !route_->isOpen(); })) << c.name;
    EXPECT_EQ(lastToast(), "举报成功");
    EXPECT_FALSE(overlay_->loadingShown());
  }
  // No evidence was chosen, so nothing may have been uploaded.
  EXPECT_TRUE(store_->objects().empty());
}

// A picture is uploaded first and the report then carries its address. The object's key is the MD5
// of the file's content plus ".png", so the test can work out the expected address from the file
// alone.
TEST_F(ReportChatTest, TheEvidenceIsSentAsTheUploadedImagesAddress) {
  picture_ = std::string(g_get_tmp_dir()) + "/report-chat-evidence.png";
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 40, 30);
  pixbuf->fill(0x3366ccff);
  pixbuf->save(picture_, "png");
  auto& form = open("李雷", "100002", proto::CT_P2P);
  form.setEvidencePath(picture_);
  fill(form, "辱骂攻击", "骂人");
  submit(form);
  const auto sent = nlohmann::json::parse(me_->reportBodies().back());
  const std::string key = files::md5HexOfFile(picture_) + ".png";
  EXPECT_EQ(sent["url"], core::imageUrlForKey(key));
  // The address is also spelled out by hand, so that a mistake shared by imageUrlForKey and the
  // dialog would still show.
  EXPECT_EQ(sent["url"], service_->baseUrl() + "cdn/image/" + key);
  EXPECT_EQ(sent["chatType"], 1);
  EXPECT_EQ(store_->objects().count(key), 1u);
}

// Two ways to fail after one success: a refusal shows the service's message, a failed request the
// fixed text. In both the dialog stays open, the loading overlay goes and the form can be
// submitted again.
TEST_F(ReportChatTest, ARefusedOrFailedReportKeepsTheDialogAndItsInputs) {
  auto& form = open("周末骑行群", "200001", proto::CT_GROUP);
  fill(form, "其他", "说明");
  // The stand-in takes one report of a chat per account; the second is refused.
  submit(form);
  ASSERT_TRUE(waitFor([&] { return !route_->isOpen(); }));
  auto& again = open("周末骑行群", "200001", proto::CT_GROUP);
  fill(again, "其他", "说明");
  submit(again);
  EXPECT_EQ(lastToast(), standin::kReportRepeatedMsg);
  EXPECT_TRUE(route_->isOpen());

  me_->fail(standin::kChatReportPath);
  // Counted at the service here, not through submit(), which waits on the list of report bodies.
  const std::size_t before = service_->requestsTo(standin::kChatReportPath).size();
  again.submitButton().clicked();
  ASSERT_TRUE(waitFor([&] {
    return service_->requestsTo(standin::kChatReportPath).size() == before + 1 &&
           !again.submitting();
  }));
  EXPECT_EQ(lastToast(), "举报失败，请稍后重试");
  EXPECT_TRUE(route_->isOpen());
  EXPECT_FALSE(overlay_->loadingShown());
  EXPECT_EQ(again.selectedReason(), "其他");
  EXPECT_EQ(again.content(), "说明");
}

// The dialog is reached by its two outside ways, the chat page's slot and the chat information
// registry, both filled by installDashboard(). The long name must wrap over several lines without
// an ellipsis, while the dialog's height stays between its two limits.
TEST_F(ReportChatTest, ALongNameWrapsAndTheChatPagesOpenTheDialog) {
  me::installDashboard();
  const std::string name =
      "这是一个名字非常非常长的群聊，用来检查标题会不会完整地换行显示而不是被截断成省略号";
  ASSERT_TRUE(chat::chatPageSlots().reportChat);
  chat::chatPageSlots().reportChat(*container_, {"200009", proto::CT_GROUP, name, ""},
                                   &window_->window());
  uitest::settle();
  auto* form = topAs<community::ReportForm>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->titleLabel().get_text(), name);
  EXPECT_EQ(form->titleLabel().get_layout()->is_ellipsized(), false);
  EXPECT_GT(form->titleLabel().get_layout()->get_line_count(), 1);
  const int height = form->get_allocated_height();
  EXPECT_GE(height, me::kReportChatMinHeight);
  EXPECT_LE(height, me::kReportChatMaxHeight);
  snap("report_chat", ui::palette().background);
  // The first form is closed so that the one found below can only come from the second way in.
  for (auto& d : ui::openDialogs(*page_)) d->pop();
  uitest::settle();

  EXPECT_TRUE(chat::openChatInfoDialog(chat::kDialogReportChat, *container_, *page_,
                                       {"300001", proto::CT_BOT, "天气助手", ""}));
  uitest::settle();
  form = topAs<community::ReportForm>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->titleLabel().get_text(), "天气助手");
  // Both registrations outlive the test and are taken back here.
  chat::chatPageSlots() = {};
  chat::unregisterChatInfoDialog(chat::kDialogReportChat);
}

}  // namespace
