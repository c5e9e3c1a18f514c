// The conversations endpoints of the demo service that `make run` starts: a few dozen
// conversations of all three chat types, in the server's order.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr std::int64_t kMinute = 60;

// Rows fill this by position and may stop early, leaving the rest at their defaults. {"100004",
// ..., 1, 55, false, true, 2} is one unread message, 55 minutes old, not muted, VIP, with the city
// mark. To reach a late field, all those before it must be written out, so add new fields at the
// end or every longer row shifts.
struct DemoRow {
  const char* chatId;
  proto::ChatType type;
  const char* name;
  const char* preview;
  int unread = 0;
  // An age and not a date, so the list looks recent whenever the demo starts; the oldest row,
  // 9000, is six and a quarter days back. Nothing here sorts by it: the entries keep the table's
  // order.
  int minutesAgo = 0;
  bool muted = false;
  bool vip = false;
  int certification = 0;  // 1 verified, 2 city mark
  // Unseen mentions: who mentioned the user, at which message (within the chat's history).
  std::vector<std::pair<const char*, std::int64_t>> mentions = {};
};

const std::vector<DemoRow>& demoRows() {
  // Built once, on the first call, and then shared. It can be static because it holds no clock
  // time; that is added for each call of demoConversations().
  static const std::vector<DemoRow> rows = {
      {"200001",
       proto::CT_GROUP,
       "栎桥产品讨论组",
       "王芳: @我 新版首页的稿子发群里了",
       12,
       1,
       false,
       false,
       1,
       {{"王芳", 152}, {"赵磊", 157}}},
      {"100001", proto::CT_P2P, "李明", "晚上一起吃饭吗？", 2, 3, false, true},
      {kDemoRaffleChat, proto::CT_GROUP, "每日抽奖播报", "抽奖小助手: 今日抽奖已开始，快来参与吧", 0, 5},
      {"300007", proto::CT_BOT, "智能助手", "A2UI消息", 1, 4, false, false, 1},
      {"300001", proto::CT_BOT, "天气小助手", "今天多云转晴，最高气温 18℃", 1, 6, false, false, 1},
      {"100002", proto::CT_P2P, "王芳", "图片消息", 1, 9},
      {"200002", proto::CT_GROUP, "周末羽毛球群", "陈静: 这周六下午三点，老地方", 5, 15, true},
      {"100003", proto::CT_P2P, "张伟", "收到，谢谢！", 0, 22},
      {"300002", proto::CT_BOT, "翻译官", "Good morning 的意思是“早上好”", 0, 30, false, false, 1},
      {"200003",
       proto::CT_GROUP,
       "前端技术交流",
       "刘洋: @我 这个问题你之前遇到过吗",
       3,
       41,
       false,
       false,
       0,
       {{"刘洋", 87}}},
      {"100004", proto::CT_P2P, "刘洋", "文件消息", 1, 55, false, true, 2},
      {"100005", proto::CT_P2P, "陈静", "好的，明天见", 0, 70},
      {"200004",
       proto::CT_GROUP,
       "家庭群",
       "妈妈: 记得带伞",
       8,
       95,
       true,
       false,
       0,
       {{"妈妈", 2210}}},
      {"100006", proto::CT_P2P, "杨帆", "语音消息", 1, 120},
      {"300003", proto::CT_BOT, "日程提醒", "10:00 项目周会", 1, 150, false, false, 2},
      {"100007", proto::CT_P2P, "赵磊", "哈哈哈哈", 0, 180, false, true},
      {"200005", proto::CT_GROUP, "读书会", "黄丽: 下期读《活着》", 0, 240, true},
      {"100008", proto::CT_P2P, "黄丽", "表情消息", 0, 300},
      {"100009", proto::CT_P2P, "周杰", "视频消息", 2, 360},
      {"200006", proto::CT_GROUP, "大学同学", "吴昊: 毕业十周年聚会报名啦", 23, 420, true},
      {"300004", proto::CT_BOT, "代码助手", "Markdown消息", 0, 480, false, false, 1},
      {"100010", proto::CT_P2P, "吴昊", "你撤回了一条消息", 0, 600},
      {"100011", proto::CT_P2P, "徐婷", "那我先出发了", 0, 720, true},
      {"200007", proto::CT_GROUP, "跑步打卡", "孙悦: 今日 5 公里完成", 2, 900},
      {"100012", proto::CT_P2P, "孙悦", "语音通话消息", 0, 1080},
      {"100013", proto::CT_P2P, "马超", "明天的会改到下午了", 1, 1300, false, true, 1},
      {"300005", proto::CT_BOT, "新闻早报", "文章消息", 4, 1500, true},
      {"200008", proto::CT_GROUP, "摄影爱好者", "朱琳: 图片消息", 0, 1800},
      {"100014", proto::CT_P2P, "朱琳", "周末去拍银杏吗", 0, 2100},
      {"100015", proto::CT_P2P, "胡军", "表单消息", 0, 2500},
      {"200009", proto::CT_GROUP, "租房互助", "郭强: 朝阳区有一间次卧转租", 0, 2900, true},
      {"100016", proto::CT_P2P, "郭强", "好嘞", 0, 3300},
      {"100017", proto::CT_P2P, "何敏", "视频通话消息", 0, 4000},
      {"300006", proto::CT_BOT, "记账本", "本月支出 3,280 元", 0, 4600},
      {"100018", proto::CT_P2P, "林涛", "HTML消息", 0, 5200},
      {"200010", proto::CT_GROUP, "公司年会筹备", "罗佳: 节目单定了", 0, 6000, false, false, 2},
      {"100019", proto::CT_P2P, "罗佳", "辛苦啦", 0, 7200},
      {"100020", proto::CT_P2P, "高远", "我们已经是好友了，开始聊天吧", 0, 9000},
  };
  return rows;
}

std::vector<ConversationEntry> demoConversations() {
  // Read once before the loop, so all rows count back from the same instant and the gaps between
  // them are exact.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::vector<ConversationEntry> entries;
  for (const DemoRow& r : demoRows()) {
    ConversationEntry e = conversationEntry(r.chatId, r.type, r.name, r.preview, r.unread);
    e.set_avatarurl(demoAvatarUrl(r.chatId, r.name));
    // Minutes become seconds to match the Unix time above: a row 41 minutes old is stamped now -
    // 2460.
    e.set_msgtime(now - r.minutesAgo * kMinute);
    e.set_nonotify(r.muted ? 1 : 0);
    e.set_isvip(r.vip ? 1 : 0);
    e.set_certificationlevel(r.certification);
    // Derived from the records and not stored in the row, so the flag and the list added below
    // cannot disagree.
    e.set_isat(r.mentions.empty() ? 0 : 1);
    // Each pair becomes a record of its own that repeats the chat id. The product group gets two,
    // at sequences 152 and 157. The sequences must lie within that chat's history, so adjust them
    // if the history gets shorter.
    for (const auto& [who, sequence] : r.mentions) {
      proto::AtRecord* at = e.add_atrecords();
      at->set_chatid(r.chatId);
      at->set_sourcenickname(who);
      at->set_sequence(sequence);
    }
    // Moves the entry out, so this stays the last use of e in the loop.
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

void installConversationsDemo(StandinService& service) {
  DemoAccount& account = demoAccount(kDemoUserId);
  std::vector<ConversationEntry> rows = demoConversations();
  // Copies each entry under its chat id before the rows are moved away below; after the move there
  // would be nothing dependable left to copy. A chat id listed twice would keep only its later row
  // here.
  for (const auto& e : rows) account.catalog[e.chatid()] = e;
  account.conversations = std::make_unique<ConversationsStandin>(service, std::move(rows));
}

}  // namespace standin
