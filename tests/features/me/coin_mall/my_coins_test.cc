/*
 * Drives the coins page by clicks and scripted answers, then checks what becomes visible or leaves
 * the client: pill labels, toasts, open dialogs and requests. The task information decides whether
 * the first three rows are open or done, while the fourth always leads to the invitation centre.
 * Answers and delays that concern the opening are scripted before the page opens. A won raffle
 * ends in the openChatById slot, which the fixture replaces with a recorder, so no real chat has
 * to open. Checks that something did not happen first let the loop run, giving a late effect time
 * to show.
 */
#include <gtest/gtest.h>

#include "app/nav/session_reset.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "features/account/install.h"
#include "features/account/views/nickname_edit_dialog.h"
#include "features/me/coin_tasks.h"
#include "features/me/user_info.h"
#include "features/me/views/coin_mall_page.h"
#include "features/me/views/coin_records_page.h"
#include "features/me/views/invitation_centre_page.h"
#include "tests/features/me/coin_mall/mall_env.h"

namespace {

using nlohmann::json;
using standin::kRafflePath;

constexpr char kTaskInfoPath[] = "v1/coin/task/my-task-info";

// The arguments follow the order of the rows on the page: raffle, nickname, avatar. A 0 leaves the
// row open and the other values used here mark it done.
json taskData(int raffle, int nickname, int avatar) {
  return {{"nicknameEditNumber", nickname},
          {"avatarEditNumber", avatar},
          {"adsWatchNumber", 0},
          {"raffleTimes", raffle}};
}

class MyCoinsTest : public metest::MallEnv {
 protected:
  void SetUp() override {
    MallEnv::SetUp();
    if (IsSkipped()) return;
    // The slot is reached through a free function and so outlives the fixture, while the lambda
    // holds this. TearDown must therefore empty it, or a later call would write into a destroyed
    // test.
    me::coinTaskSlots().openChatById = [this](core::Container&,
                                              std::string chatId) -> core::Task<void> {
      openedChats_.push_back(chatId);
      co_return;
    };
  }
  void TearDown() override {
    me::coinTaskSlots().openChatById = nullptr;
    MallEnv::TearDown();
  }

  void tasks(const json& data) { accounts_->script(kTaskInfoPath, 1, "ok", data); }
  // Opens the page and waits for the task information to leave the loading phase. The wait does
  // not fail the test by itself, so callers check the pills.
  me::MyCoinsPage* openWithTasks() {
    auto* coins = openCoins();
    if (coins) {
      const std::size_t asked = requests(kTaskInfoPath);
      waitFor([&] {
        return requests(kTaskInfoPath) >= asked &&
               container_->get(me::coinTaskInfoProvider)->state().phase !=
                   core::AsyncPhase::loading;
      });
    }
    return coins;
  }
  std::string pill(me::MyCoinsPage& coins, int row) {
    return coins.taskButton(row)->get_label();
  }

  // Chat ids in the order they were opened; empty means that no chat was opened.
  std::vector<std::string> openedChats_;
};

TEST_F(MyCoinsTest, TheRowsFollowTheTaskInformation) {
  struct Case {
    const char* name;
    std::function<void()> script;
    std::array<const char*, 4> labels;
  };
  // Only 0 counts as open: taskData(2, 0, 2) gives a done raffle, an open nickname row and a done
  // avatar row. The last label is the same in each case because no count affects it.
  const Case cases[] = {
      {"only the raffle open", [&] { tasks(taskData(0, 1, 3)); }, {"去参加", "已完成", "已完成", "查看"}},
      {"a count of 2", [&] { tasks(taskData(2, 0, 2)); }, {"已完成", "去修改", "已完成", "查看"}},
      {"all open", [&] { tasks(taskData(0, 0, 0)); }, {"去参加", "去修改", "去修改", "查看"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    auto* coins = openWithTasks();
    ASSERT_NE(coins, nullptr);
    for (int row = 0; row < me::kCoinTaskRows; ++row) {
      EXPECT_EQ(pill(*coins, row), c.labels[row]) << row;
      // The style class has to agree with the label, so a done pill also looks done.
      EXPECT_EQ(coins->taskButton(row)->get_style_context()->has_class("done"),
                std::string(c.labels[row]) == "已完成");
    }
    EXPECT_NE(uitest::findLabel(*coins, "每日抽奖"), nullptr);
    closeAll();
  }
}

TEST_F(MyCoinsTest, WithoutTaskInformationRowsOneToThreeAreDoneAndDoNothing) {
  // Three seconds keep the answer out while the rows are read and clicked, so they show their
  // fallback.
  accounts_->setDelay(kTaskInfoPath, std::chrono::milliseconds(3000));
  auto* coins = openCoins();
  ASSERT_NE(coins, nullptr);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(pill(*coins, row), "已完成");
    // clicked() emits the signal directly, so the handler itself has to ignore it; a dimmed look
    // would not be enough.
    coins->taskButton(row)->clicked();
  }
  uitest::settle();
  // The one open dialog is the coins page itself.
  EXPECT_EQ(ui::openDialogs(*page_).size(), 1u) << "no dialog opened";
  testsupport::drainLoop();
  // Draining the loop first gives a wrongly sent raffle request the time to arrive.
  EXPECT_EQ(requests(kRafflePath), 0u);
  EXPECT_TRUE(overlay_->toastTexts().empty());
  // Row 4 is always open.
  EXPECT_EQ(pill(*coins, 3), "查看");
  coins->taskButton(3)->clicked();
  uitest::settle();
  EXPECT_NE(topAs<me::InvitationCentrePage>(), nullptr);
}

TEST_F(MyCoinsTest, ARefusedAnswerToastsOncePerAnswerNotPerRedraw) {
  accounts_->script(kTaskInfoPath, 0, "任务服务维护中");
  auto* coins = openWithTasks();
  ASSERT_NE(coins, nullptr);
  ASSERT_TRUE(waitFor([&] { return toasted("任务服务维护中"); }));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(pill(*coins, row), "已完成");
  // The page redraws with the user's record and the products: still one toast.
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 3; });
  // The refresh runs on its own after detach(). The wait for "3.0" below proves that the page has
  // redrawn before the toasts are counted.
  container_->get(me::userInfoProvider)->refresh().detach();
  ASSERT_TRUE(waitFor([&] { return coins->balanceText() == "3.0"; }));
  EXPECT_EQ(count("任务服务维护中"), 1);
}

TEST_F(MyCoinsTest, TheBalanceCardLeadsToTheRecordsAndTheMall) {
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 0; });
  auto* coins = openCoins();
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(coins->balanceText(), "0.0");
  coins->balanceArea().activate();
  auto* records = topAs<me::CoinRecordsPage>();
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->mode(), me::kCoinRecordsDialog);
  // The records page is the last in the list. It is popped so that the mall button is pressed with
  // the coins page on top again.
  ui::openDialogs(*page_).back()->pop();
  uitest::settle();
  coins->mallButton().clicked();
  EXPECT_NE(topAs<me::CoinMallPage>(), nullptr);
}

TEST_F(MyCoinsTest, RecommendationsTwoToARowAndNoneWithoutProducts) {
  auto* coins = openCoins();
  ASSERT_NE(coins, nullptr);
  ASSERT_TRUE(waitFor([&] { return coins->grid().complete() && coins->grid().cardCount() == 4; }));
  EXPECT_TRUE(coins->showsRecommendations());
  auto* grid = dynamic_cast<Gtk::Grid*>(coins->grid().cards()[0]->get_parent());
  ASSERT_NE(grid, nullptr);
  // get_child_at takes the column first: column 0 of row 1 holds the third card, so the first two
  // fill row 0.
  EXPECT_EQ(grid->get_child_at(0, 1), coins->grid().cards()[2]);
  closeAll();
  me_->setProducts({});
  coins = openCoins();
  // The requests add up over the whole test, one for each opening, so 2 means that the second page
  // has asked.
  ASSERT_TRUE(waitFor([&] { return requests(standin::kProductRecommendPath) == 2; }));
  // Lets the page take in the empty answer before the recommendations are checked.
  testsupport::drainLoop();
  EXPECT_FALSE(coins->showsRecommendations());
}

TEST_F(MyCoinsTest, AWonRaffleClosesThePageWithWhatLiesOverItAndOpensItsChat) {
  // The nickname count is 0 so that its row is open and can put a dialog over the page while the
  // raffle is out.
  tasks(taskData(0, 0, 1));
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 10; });
  auto* coins = openWithTasks();
  ASSERT_NE(coins, nullptr);
  ASSERT_EQ(pill(*coins, 0), "去参加");
  // Long enough that the steps below run while it is out, on however busy a machine.
  me_->setDelay(kRafflePath, std::chrono::milliseconds(6000));
  // Counted before the click, so that a larger number at the end proves a new fetch.
  const std::size_t taskLoads = requests(kTaskInfoPath);
  coins->taskButton(0)->clicked();
  ASSERT_TRUE(waitFor([&] { return requests(kRafflePath) == 1; }));
  // The flag holds until the answer: a second click sends nothing.
  EXPECT_TRUE(coins->taskRunning(0));
  coins->taskButton(0)->clicked();
  // Meanwhile the nickname dialog opens over the page.
  ASSERT_EQ(pill(*coins, 1), "去修改");
  // These two checks make sure the raffle has not been answered yet; otherwise the nickname dialog
  // would not open over a waiting page.
  ASSERT_EQ(ui::openDialogs(*page_).size(), 1u);
  ASSERT_TRUE(openedChats_.empty());
  coins->taskButton(1)->clicked();
  uitest::settle();
  ASSERT_NE(topAs<account::NicknameEditDialog>(), nullptr) << ui::openDialogs(*page_).size();
  ASSERT_EQ(ui::openDialogs(*page_).size(), 2u);

  ASSERT_TRUE(waitFor([&] { return !openedChats_.empty(); }));
  // The slot must receive the same id that the settings hold, and exactly once.
  EXPECT_EQ(openedChats_, std::vector<std::string>{"62518108"});
  EXPECT_EQ(core::settings().raffleChatId, "62518108");
  // Gives a request from the second click time to show up before the count is checked.
  testsupport::drainLoop();
  EXPECT_EQ(requests(kRafflePath), 1u);
  EXPECT_TRUE(ui::openDialogs(*page_).empty()) << "the page and the dialog over it closed";
  EXPECT_TRUE(overlay_->toastTexts().empty());
  // The raffle is used up: the task information is fetched again.
  EXPECT_GT(requests(kTaskInfoPath), taskLoads);
}

TEST_F(MyCoinsTest, AWonRaffleAfterThePageClosedOpensNothing) {
  tasks(taskData(0, 1, 1));
  auto* coins = openWithTasks();
  ASSERT_NE(coins, nullptr);
  // The answer takes 300 ms and the loop below runs for 500 ms, so it arrives after the page was
  // closed but before the check.
  me_->setDelay(kRafflePath, std::chrono::milliseconds(300));
  coins->taskButton(0)->clicked();
  ASSERT_TRUE(waitFor([&] { return requests(kRafflePath) == 1; }));
  closeAll();
  // The condition is never true, so the loop runs its full time. There is nothing to wait for when
  // the expected outcome is that no chat opens.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(openedChats_.empty());
}

TEST_F(MyCoinsTest, ARefusedRaffleToastsAndLeavesThePageOpen) {
  tasks(taskData(0, 1, 1));
  me_->refuse(kRafflePath, 0, standin::kRaffleUsedMsg);
  auto* coins = openWithTasks();
  ASSERT_NE(coins, nullptr);
  coins->taskButton(0)->clicked();
  ASSERT_TRUE(waitFor([&] { return toasted(standin::kRaffleUsedMsg); }));
  // The flag must be released after a refusal too, or the row would stay blocked for as long as
  // the page is open.
  EXPECT_FALSE(coins->taskRunning(0));
  EXPECT_EQ(topAs<me::MyCoinsPage>(), coins);
  EXPECT_TRUE(openedChats_.empty());
}

TEST_F(MyCoinsTest, TheNextAccountNeverSeesTheLastOnesTasks) {
  account::install();  // its session reset step discards the task information
  tasks(taskData(0, 0, 0));
  auto* coins = openWithTasks();
  ASSERT_NE(coins, nullptr);
  ASSERT_EQ(pill(*coins, 0), "去参加");
  closeAll();

  // Sign-out, then another account whose answer is slow to come.
  ++core::sessionGeneration;
  // Runs the registered reset steps. account::install() has to come before this, because its step
  // is the one that puts the provider back to notRead.
  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  EXPECT_EQ(container_->get(me::coinTaskInfoProvider)->state().phase, core::AsyncPhase::notRead);
  standin::AccountUser other;
  other.userId = "u-2";
  other.nickname = "小红";
  other.phone = "13800000002";
  accounts_->addUser(other);
  standin::sentCodes()[other.phone] = "1";
  auto answer = core::blockOn(account::verificationLogin(other.phone, "1", "d", "linux"));
  core::saveSessionToken(json::parse(answer)["data"]["token"].get<std::string>());
  tasks(taskData(1, 1, 1));
  // The delay leaves time to read the rows before the new account's answer arrives.
  accounts_->setDelay(kTaskInfoPath, std::chrono::milliseconds(500));
  const std::size_t asked = requests(kTaskInfoPath);
  coins = openCoins();
  ASSERT_NE(coins, nullptr);
  // The last account had all three rows open, so leftover information would show 去参加 or 去修改
  // instead.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(pill(*coins, row), "已完成") << "not the last one's";
  ASSERT_TRUE(waitFor([&] { return requests(kTaskInfoPath) == asked + 1; }));
  // The new request must carry the token saved for the second account, not the one from before the
  // sign-out.
  EXPECT_EQ(service_->requestsTo(kTaskInfoPath).back().header("token"), core::sessionToken);
}

TEST_F(MyCoinsTest, Snapshots) {
  tasks(taskData(0, 1, 0));
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 1280; });
  // These products replace the usual ones because their pictures are really served and can appear
  // in the snapshot.
  me_->setProducts({servedProduct(1, 120, 100, 5, 1), servedProduct(2, 300, 260, 0, 1),
                    servedProduct(3, 80, 80, 9, 3), servedProduct(4, 50, 40, 2, 1)});
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    const bool dark = mode == ui::ChatThemeMode::dark;
    // The palette is chosen before the page opens, so the page is built in the right colours.
    uitest::usePalette(mode);
    auto* coins = openWithTasks();
    ASSERT_NE(coins, nullptr);
    ASSERT_TRUE(waitFor([&] { return coins->grid().complete() && coins->grid().cardCount() == 4; }));
    // Nothing ends this wait early; it runs the full 800 ms so that the picture is taken after the
    // fades.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(800));  // fades
    snap(std::string("my_coins_") + (dark ? "dark" : "light"), dark ? 0xFF1E1E1E : 0xFFFFFFFF);
    closeAll();
  }
  // Puts the light palette back so that the dark one does not carry over into later tests.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
