// Creating a bot: the checks in their order, the avatar size rule, the name field's limit,
// the upload and the create request as the service reads it, the failures, and the new
// bot's chat opening.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <sstream>

#include "core/proto/bot.pb.h"
#include "features/bots/api.h"
#include "features/bots/views/create_bot_dialog.h"
#include "features/files/upload_service.h"
#include "tests/features/bots/bots_test_env.h"

namespace {

using namespace std::chrono_literals;
using bots::CreateBotDialog;

constexpr std::size_t kTenMiB = 10485760;
constexpr char kTooLarge[] = "图片不能超过10MB，请重新选择。";

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The create request as the Python protobuf runtime reads it.
nlohmann::json pythonDecoded(const std::string& bytes) {
  const std::string hex = hexOf(bytes);
  const char* argv[] = {"/usr/bin/python3", DECODE_BOT_REQUEST_SCRIPT, BOTS_PYTHON_DIR,
                        hex.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                    nullptr, &out, &err, &status, &error)) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
    return nullptr;
  }
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << err;
  nlohmann::json decoded = nlohmann::json::parse(out ? out : "", nullptr, false);
  g_free(out);
  g_free(err);
  return decoded;
}

class CreateBotTest : public botstest::BotsEnv {
 protected:
  CreateBotDialog* openCreate() {
    bots::openCreateBotDialog(*page_, *container_);
    uitest::settle();
    return openDialog<CreateBotDialog>();
  }
  void pick(CreateBotDialog* dialog, const std::string& path) {
    dialog->pick();
    choose(path);
    uitest::settle();
  }
  void fill(CreateBotDialog* dialog, const std::string& name, const std::string& intro) {
    dialog->nameField().set_text(name);
    dialog->introductionField().get_buffer()->set_text(intro);
    uitest::settle();
  }
  std::size_t createRequests() const {
    return service_->requestsTo(standin::kCreateBotEndpoint).size();
  }
};

TEST_F(CreateBotTest, ChecksInOrderAndTheNameLimit) {
  CreateBotDialog* dialog = openCreate();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->pickLabel(), "上传头像");
  const std::string image = writePng("a.png", 0xff0000ff);
  const std::string twentyCjk = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";
  // Ten faces and ten letters: 20 characters, 30 UTF-16 code units.
  const std::string emoji = "😀😁😂😃😄😅😆😇😈😉abcdefghij";

  struct Case {
    bool avatar;
    std::string name;
    std::string intro;
    std::vector<std::string> toasts;  // what the attempt shows
    bool sends;
  };
  const std::vector<Case> cases = {
      {false, "", "", {"请选择头像"}, false},
      {false, "天气", "简介", {"请选择头像"}, false},
      {true, "", "", {"请填写机器人名称"}, false},
      {true, "天气", "", {"请填写机器人简介"}, false},
      {true, emoji, "简介", {"机器人名称过长"}, false},
      {true, "   ", "简介", {"创建成功"}, true},
      {true, twentyCjk, "简介", {"创建成功"}, true},
  };
  bool picked = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!openDialog<CreateBotDialog>()) {
      dialog = openCreate();
      picked = false;
    }
    if (c.avatar && !picked) {
      pick(dialog, image);
      ASSERT_EQ(dialog->avatarPath(), image);
      picked = true;
    }
    overlay_->closeAll();
    const std::size_t before = createRequests();
    fill(dialog, c.name, c.intro);
    dialog->create();
    if (c.sends) {
      ASSERT_TRUE(waitFor([&] { return createRequests() == before + 1 && toasted("创建成功"); }));
    } else {
      uitest::settle();
      EXPECT_EQ(createRequests(), before);
    }
    EXPECT_EQ(toasts(), c.toasts);
  }

  // The name field holds 20 characters (emoji count as one each) and shows its count.
  dialog = openCreate();
  fill(dialog, emoji + "xyz", "");
  uitest::settle();
  EXPECT_EQ(dialog->name(), emoji);
  EXPECT_EQ(dialog->nameCounter(), "20/20");
  dialog->introductionField().get_buffer()->set_text(std::string(120, 'a'));
  uitest::settle();
  EXPECT_EQ(dialog->introduction(), std::string(100, 'a'));
  EXPECT_EQ(dialog->introductionCounter(), "100/100");
}

TEST_F(CreateBotTest, AvatarOfTenMebibytesIsTakenOneByteMoreIsNot) {
  CreateBotDialog* dialog = openCreate();
  ASSERT_NE(dialog, nullptr);
  const std::string first = writePng("first.png", 0x00ff00ff);
  pick(dialog, first);
  ASSERT_EQ(dialog->avatarPath(), first);
  EXPECT_EQ(dialog->pickLabel(), "重新选择");
  EXPECT_TRUE(waitFor([dialog] { return dialog->previewShown(); }));

  const std::string over = writePng("over.png", 0x0000ffff, kTenMiB + 1);
  pick(dialog, over);
  EXPECT_TRUE(toasted(kTooLarge));
  EXPECT_EQ(dialog->avatarPath(), first) << "the earlier image stays";
  EXPECT_EQ(dialog->pickLabel(), "重新选择");

  overlay_->closeAll();
  const std::string exact = writePng("exact.png", 0x0000ffff, kTenMiB);
  pick(dialog, exact);
  EXPECT_FALSE(toasted(kTooLarge));
  EXPECT_EQ(dialog->avatarPath(), exact);
}

TEST_F(CreateBotTest, CreatesWithTheUploadedAvatarAndOpensTheChat) {
  bots_->setNextBotId("399001");
  CreateBotDialog* dialog = openCreate();
  const std::string image = writePng("bot.png", 0x336699ff);
  pick(dialog, image);
  fill(dialog, "翻译小帮手", "中英互译，随叫随到。");
  dialog->create();
  ASSERT_TRUE(waitFor([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, std::vector<std::string>{"399001"});
  EXPECT_EQ(conversations::currentChat(*container_)->chatId, "399001");
  EXPECT_TRUE(toasted("创建成功"));
  EXPECT_EQ(openDialogCount(), 0) << "the dialog closes before the chat opens";
  EXPECT_EQ(contacts_->currentHash().empty(), false);

  // The request as the service reads it: the uploaded key's address, private 0, no header.
  ASSERT_EQ(store_->objects().size(), 1u);
  const std::string key = store_->objects().begin()->first;
  const auto requests = service_->requestsTo(standin::kCreateBotEndpoint);
  ASSERT_EQ(requests.size(), 1u);
  nlohmann::json sent = pythonDecoded(requests[0].body);
  ASSERT_TRUE(sent.is_object()) << sent;
  EXPECT_EQ(sent["nickname"], "翻译小帮手");
  EXPECT_EQ(sent["introduction"], "中英互译，随叫随到。");
  EXPECT_EQ(sent["avatarUrl"], service_->baseUrl() + "cdn/image/" + key);
  EXPECT_EQ(sent["private"], 0);
  EXPECT_EQ(sent["hasPrivate"], true);
  EXPECT_EQ(sent["hasHeader"], false);
  EXPECT_EQ(key.substr(key.size() - 4), ".png");
}

TEST_F(CreateBotTest, FailuresKeepTheDialogAndItsInputs) {
  CreateBotDialog* dialog = openCreate();
  const std::string image = writePng("bot.png", 0x336699ff);
  pick(dialog, image);
  fill(dialog, "天气", "简介");

  // The server refuses: its message, the dialog stays.
  bots_->refuseCreate(proto::CS_NO_PERMISSION, "机器人数量已达上限");
  dialog->create();
  ASSERT_TRUE(waitFor([&] { return toasted("机器人数量已达上限"); }));
  EXPECT_NE(openDialog<CreateBotDialog>(), nullptr);

  // The request fails: only the log says so.
  overlay_->closeAll();
  bots_->clearFailures();
  bots_->failHttp(standin::kCreateBotEndpoint);
  {
    testsupport::LogCapture log;
    const std::size_t before = createRequests();
    dialog->create();
    ASSERT_TRUE(waitFor([&] { return createRequests() == before + 1 && !overlay_->loadingShown(); }));
    EXPECT_TRUE(log.contains("创建失败"));
  }
  EXPECT_TRUE(toasts().empty());
  EXPECT_NE(openDialog<CreateBotDialog>(), nullptr);

  // No upload token: the image upload failed, nothing is created.
  overlay_->closeAll();
  bots_->clearFailures();
  service_->on("POST", "v1/misc/qiniu-token", [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  service_->on("GET", "v1/misc/qiniu-token", [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  const std::size_t before = createRequests();
  dialog->create();
  ASSERT_TRUE(waitFor([&] { return toasted(files::kImageUploadFailed); }));
  EXPECT_EQ(createRequests(), before);
  ASSERT_NE(openDialog<CreateBotDialog>(), nullptr);
  EXPECT_EQ(dialog->name(), "天气");
  EXPECT_EQ(dialog->introduction(), "简介");
  EXPECT_EQ(dialog->avatarPath(), image);
}

TEST_F(CreateBotTest, EditBotSendsEveryFieldAndRaisesFailures) {
  bots_->setBots({botstest::botRecord("b1", "旧名", "t1")});
  proto::common::ThinResponse answer =
      core::blockOn(bots::editBot("b1", "新名", "新简介", "https://img/a.png", 1, 1, 0));
  EXPECT_EQ(answer.header().code(), proto::CS_SUCCESS);
  const auto requests = service_->requestsTo(standin::kEditBotEndpoint);
  ASSERT_EQ(requests.size(), 1u);
  proto::BotEditRequest sent;
  ASSERT_TRUE(sent.ParseFromString(requests[0].body));
  EXPECT_EQ(sent.botid(), "b1");
  EXPECT_EQ(sent.nickname(), "新名");
  EXPECT_EQ(sent.introduction(), "新简介");
  EXPECT_EQ(sent.avatarurl(), "https://img/a.png");
  EXPECT_EQ(sent.private_(), 1);
  EXPECT_EQ(sent.alwaysagree(), 1);
  EXPECT_TRUE(sent.has_grouplimit());
  EXPECT_EQ(sent.grouplimit(), 0);
  EXPECT_FALSE(sent.has_header());

  bots_->failHttp(standin::kEditBotEndpoint);
  EXPECT_THROW(core::blockOn(bots::editBot("b1", "a", "b", "c", 0, 0, 0)), bots::BotRequestError);
}

}  // namespace
