/*
 * Fills one MeStandin with generated coin records, orders, plans, invitations and mall products,
 * and links its raffle to the demo's chat messages. The instance sits behind a function-local
 * static pointer that installing replaces and the raffle count reads. Lists are built by cycling
 * short tables with an index, so their content is the same on each run apart from times, which
 * count back from the moment of installing. When the raffle callback runs, it writes a message
 * into the drawing user's account through that account's histories and catalog.
 */
#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_me.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr std::int64_t kDemoMeHour = 3600;
constexpr int kDemoCoinRecords = 45;
constexpr int kDemoOrdersTotal = 51;

struct DemoCoinChange {
  const char* reason;
  double amount;
  bool whole;  // sent as a JSON integer
};

// Spending, earning and one change of nothing, repeated down the history.
const DemoCoinChange kDemoCoinChanges[] = {
    {"每日签到", 5, true},
    {"兑换商品：键盘贴纸", -120, true},
    {"文章被打赏", 12.5, false},
    {"首次修改头像", 5, true},
    {"抽奖未中奖", 0, true},
    {"评论被打赏", 3.5, false},
    {"兑换商品：会员周卡", -300, true},
    {"完成每日任务", 10, true},
    {"邀请好友注册", 50, true},
    {"打赏文章", -20, true},
};

constexpr int kDemoInvitees = 45;

// Names for the rankings and the invitees, in turn.
const char* const kDemoInviteNames[] = {"林小雨", "周一鸣", "陈思远", "王可可", "赵晓峰", "孙悦",
                                        "李青禾", "吴桐", "郑好", "冯安然", "许星河", "何一帆"};

// Counts fall in even steps from topCount. Dividing by n + 1 rather than n keeps the last entry
// clear of zero: demoRanking(3, 12) gives 12, 9 and 6. The floor of 1 covers a topCount too small
// for n.
std::vector<nlohmann::json> demoRanking(int n, int topCount) {
  std::vector<nlohmann::json> out;
  for (int i = 0; i < n; ++i) {
    // The first twelve entries use the plain names; later ones add their index, so entry 13 is
    // "周一鸣13". The 12 has to match the length of the name table, or names could repeat.
    const std::string name =
        std::string(kDemoInviteNames[i % std::size(kDemoInviteNames)]) + (i < 12 ? "" : std::to_string(i));
    out.push_back(inviteRankEntry(name, demoAvatarUrl("rank-" + std::to_string(i), name),
                                  std::max(1, topCount - i * topCount / (n + 1))));
  }
  return out;
}

const char* const kDemoProducts[] = {"云雀定制键盘贴纸", "云雀帆布袋", "会员周卡", "桌面小摆件",
                                     "限定头像框（30天）"};

struct DemoProduct {
  const char* name;
  int price;
  int priceVip;
  int stock;
  int images;  // -1: a broken imageUrls text
};

// Twelve products: one sold out, one with a single picture, one with three, one whose
// picture list is broken.
const DemoProduct kDemoMallProducts[] = {
    {"云雀定制键盘贴纸", 120, 100, 36, 3},   {"云雀帆布袋", 260, 220, 12, 1},
    {"会员周卡", 300, 300, 0, 2},             {"桌面小摆件", 480, 400, 8, 2},
    {"限定头像框（30天）", 200, 160, 99, 2}, {"云雀马克杯", 360, 300, 20, 2},
    {"鼠标垫（大号）", 280, 240, 15, -1},     {"定制徽章套装", 150, 120, 50, 2},
    {"云雀毛绒挂件", 520, 450, 5, 2},         {"保温杯", 680, 600, 3, 2},
    {"笔记本礼盒", 220, 180, 40, 2},          {"数据线收纳包", 90, 80, 60, 2},
};

std::string demoProductDescription(const DemoProduct& p) {
  return std::string("## ") + p.name +
         "\n\n栎桥社区的**官方周边**，用金币即可兑换。\n\n"
         "- 兑换后 7 个工作日内发货\n- 会员享受专属价格\n\n"
         "查看 [兑换规则](https://www.larkbay.example/support/coin-rules) 了解更多。";
}

// The raffle's result, posted into its chat by its announcer.
void postDemoRaffleResult(const std::string& userId, int coins) {
  // Posts nothing when the account has no histories or its catalog lacks the raffle chat. A result
  // of zero coins still posts, with the wording for no win.
  DemoAccount& account = demoAccount(userId);
  if (!account.histories || account.catalog.count(kDemoRaffleChat) == 0) return;
  const std::int64_t now = std::time(nullptr);
  const std::int64_t sequence = account.histories->nextSequence(kDemoRaffleChat);
  const std::string who = userId == kDemoUserId ? kDemoUserName : kSecondDemoUserName;
  const std::string text = coins > 0 ? "恭喜" + who + "在今日抽奖中获得 " +
                                           std::to_string(coins) + " 金币！"
                                     : who + "参与了今日抽奖，很遗憾没有中奖，明天再来吧～";
  // The id joins the time and the sequence, so two draws within one second still differ as long as
  // the sequence moves on.
  proto::MsgListResponseMsgItem listed = messageEntry(
      "demo-raffle-" + std::to_string(now) + "-" + std::to_string(sequence), sequence, text,
      "raffle-bot");
  listed.set_sendtime(now);
  listed.mutable_sender()->set_sendernickname("抽奖小助手");
  listed.mutable_sender()->set_senderavatarurl(demoAvatarUrl("raffle-bot", "抽奖小助手"));
  recordIncomingDemoMessage(account, kDemoRaffleChat, proto::CT_GROUP, listed, false);
}

// Returns a reference to the pointer itself, so that installing can replace the instance for later
// callers too.
MeStandin*& demoMe() {
  static MeStandin* me = nullptr;
  return me;
}

}  // namespace

// Gives 0 until the demo has been installed.
int demoRaffleTimes(const std::string& userId) {
  return demoMe() ? demoMe()->raffleTimes(userId) : 0;
}

// The me tab's coin history, orders and membership plans for `make run`: every demo account
// sees the same data set.
void installMeDemo(StandinService& service) {
  // A reference, not a copy: the assignment below updates the shared pointer, which would
  // otherwise be left dangling after the delete.
  MeStandin*& me = demoMe();
  delete me;
  me = new MeStandin(service, demoAccounts());
  // Read once, so that the ages of the records and orders are all measured from the same moment.
  const std::int64_t now = std::time(nullptr);

  std::vector<nlohmann::json> records;
  for (int i = 0; i < kDemoCoinRecords; ++i) {
    const DemoCoinChange& c = kDemoCoinChanges[i % std::size(kDemoCoinChanges)];
    // Whole amounts are cast to an integer because a double would be written as 5.0 instead of 5;
    // 12.5 stays a double.
    const nlohmann::json amount =
        c.whole ? nlohmann::json(static_cast<std::int64_t>(c.amount)) : nlohmann::json(c.amount);
    // A few minutes ago, then hours, then days back.
    const std::int64_t ago = i == 0 ? 30 : i < 4 ? i * 20 * 60 : i * 7 * kDemoMeHour;
    // Ages grow with i, so the list runs newest first: 30 seconds, then 20, 40 and 60 minutes,
    // then 28 hours at i = 4 and 308 hours at the last.
    records.push_back(coinRecord(c.reason, now - ago, amount));
  }
  me->setCoinRecords(std::move(records));

  std::vector<nlohmann::json> orders;
  for (int i = 0; i < kDemoOrdersTotal; ++i) {
    // The pictures are a JSON array written as text, holding one URL; photo numbers cycle from 1
    // to 6.
    const std::string images = "[\"" + demoPhotoUrl(1 + i % 6, false) + "\"]";
    const std::string name = kDemoProducts[i % std::size(kDemoProducts)];
    // The second order gets a long name. Prices cycle through 100, 160, 220, 280 and 340, and
    // orders lie 26 hours apart, newest first.
    orders.push_back(coinOrder(i == 1 ? name + "（两件装，赠送同款钥匙扣与收纳袋）" : name, images,
                               100 + (i % 5) * 60, now - (i + 1) * 26 * kDemoMeHour));
  }
  // The total equals the number of orders passed, so both must change together.
  me->setOrders(std::move(orders), kDemoOrdersTotal);

  me->setVipPlans({
      vipPlan("月度会员", 30, 30, "按月开通，随时可停"),
      vipPlan("季度会员", 79.9, 90.0, "三个月，立省10元"),
      vipPlan("年度会员", 268, 268, "全年畅享全部权益"),
      vipPlan("连续包月", 19.9, 19.9, "每月自动续费"),
      vipPlan("体验会员", 1, 1, "安卓专享", "android"),
  });
  me->setBenefits({
      vipBenefit("会员标识", "昵称旁展示专属会员标识"),
      vipBenefit("大文件传输", "单个文件最大可发送1GB"),
      vipBenefit("高清图片", "图片上传上限提升到50MB"),
      vipBenefit("网盘挂载", "使用WebDAV挂载网盘"),
      vipBenefit("专属客服", "问题优先处理"),
  });

  // Invitations: a short week, a fuller month and year, 45 invitees (every fourth a member),
  // the public test half way.
  me->setInviteRank({{"weekRes", demoRanking(3, 12)},
                     {"monthRes", demoRanking(25, 60)},
                     {"totalRes", demoRanking(40, 300)}});
  std::vector<nlohmann::json> invitees;
  for (int i = 0; i < kDemoInvitees; ++i) {
    // Starting three names in sets this list apart from the rankings: the first invitee is "王可可1".
    const std::string name = std::string(kDemoInviteNames[(i + 3) % std::size(kDemoInviteNames)]) +
                             std::to_string(i + 1);
    // Every seventh invitee has an empty avatar URL, which gives the client a row without a
    // picture.
    invitees.push_back(invitedUser(name, i % 7 == 6 ? std::string()
                                                    : demoAvatarUrl("invitee-" + std::to_string(i), name),
                                   i % 4 == 0 ? 1 : 0));
  }
  me->setInvitees(std::move(invitees));
  me->setInviteProgress({{"currentNumberTotal", 2500},
                         {"targetNumberTotal", 5000},
                         {"currentNumberDay", 120},
                         {"targetNumberDay", 300}});
  // The coin mall, and the raffle that posts into its chat.
  std::vector<nlohmann::json> products;
  for (std::size_t i = 0; i < std::size(kDemoMallProducts); ++i) {
    const DemoProduct& p = kDemoMallProducts[i];
    std::vector<std::string> urls;
    // Photo numbers start at 11 plus the product's index, so the first product takes 11, 12 and
    // 13, and neighbouring products share some. A count of -1 skips the loop and leaves the list
    // empty.
    for (int k = 0; k < p.images; ++k) urls.push_back(demoPhotoUrl(11 + static_cast<int>(i) + k, k > 0));
    // The negative count has to be tested here, since the empty URL list alone would not produce
    // the broken text.
    const std::string images = p.images < 0 ? "图片待上传" : imageUrlsText(urls);
    // Product ids are the table index plus one, so reordering the table changes them.
    products.push_back(coinProduct(static_cast<std::int64_t>(i + 1), p.name, images, p.price,
                                   p.priceVip, p.stock, demoProductDescription(p)));
  }
  me->setProducts(std::move(products));
  me->setRafflePrizes({8, 4, 2, 0});
  me->onRaffleWon(&postDemoRaffleResult);

  // An inviter outside the demo accounts, whose code can be entered once.
  me->addInviteCode("YUN888", "demo-inviter");
}

}  // namespace standin
