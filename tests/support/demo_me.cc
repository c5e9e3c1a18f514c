#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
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

std::vector<nlohmann::json> demoRanking(int n, int topCount) {
  std::vector<nlohmann::json> out;
  for (int i = 0; i < n; ++i) {
    const std::string name =
        std::string(kDemoInviteNames[i % std::size(kDemoInviteNames)]) + (i < 12 ? "" : std::to_string(i));
    out.push_back(inviteRankEntry(name, demoAvatarUrl("rank-" + std::to_string(i), name),
                                  std::max(1, topCount - i * topCount / (n + 1))));
  }
  return out;
}

const char* const kDemoProducts[] = {"云雀定制键盘贴纸", "云雀帆布袋", "会员周卡", "桌面小摆件",
                                     "限定头像框（30天）"};

}  // namespace

// The me tab's coin history, orders and membership plans for `make run`: every demo account
// sees the same data set.
void installMeDemo(StandinService& service) {
  static MeStandin* me = nullptr;
  delete me;
  me = new MeStandin(service, demoAccounts());
  const std::int64_t now = std::time(nullptr);

  std::vector<nlohmann::json> records;
  for (int i = 0; i < kDemoCoinRecords; ++i) {
    const DemoCoinChange& c = kDemoCoinChanges[i % std::size(kDemoCoinChanges)];
    const nlohmann::json amount =
        c.whole ? nlohmann::json(static_cast<std::int64_t>(c.amount)) : nlohmann::json(c.amount);
    // A few minutes ago, then hours, then days back.
    const std::int64_t ago = i == 0 ? 30 : i < 4 ? i * 20 * 60 : i * 7 * kDemoMeHour;
    records.push_back(coinRecord(c.reason, now - ago, amount));
  }
  me->setCoinRecords(std::move(records));

  std::vector<nlohmann::json> orders;
  for (int i = 0; i < kDemoOrdersTotal; ++i) {
    const std::string images = "[\"" + demoPhotoUrl(1 + i % 6, false) + "\"]";
    const std::string name = kDemoProducts[i % std::size(kDemoProducts)];
    orders.push_back(coinOrder(i == 1 ? name + "（两件装，赠送同款钥匙扣与收纳袋）" : name, images,
                               100 + (i % 5) * 60, now - (i + 1) * 26 * kDemoMeHour));
  }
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
    const std::string name = std::string(kDemoInviteNames[(i + 3) % std::size(kDemoInviteNames)]) +
                             std::to_string(i + 1);
    invitees.push_back(invitedUser(name, i % 7 == 6 ? std::string()
                                                    : demoAvatarUrl("invitee-" + std::to_string(i), name),
                                   i % 4 == 0 ? 1 : 0));
  }
  me->setInvitees(std::move(invitees));
  me->setInviteProgress({{"currentNumberTotal", 2500},
                         {"targetNumberTotal", 5000},
                         {"currentNumberDay", 120},
                         {"targetNumberDay", 300}});
  // An inviter outside the demo accounts, whose code can be entered once.
  me->addInviteCode("YUN888", "demo-inviter");
}

}  // namespace standin
