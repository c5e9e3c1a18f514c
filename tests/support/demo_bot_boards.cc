// The demo's bot boards for `make run`: the product group shows three bots' boards (text,
// Markdown and HTML), the code assistant's chat two boards of its own (the strip shows the
// first). Every 30 seconds, once the first account's pushed timeline has begun, a scripted
// push changes them: the weather board gets a new time, the schedule board is withdrawn and
// comes back, the code assistant's board is updated.
// The product group also lists two LLM bots whose parameters the chat's panel fills in.
#include <glib.h>

#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/demo_data.h"
#include "tests/support/standin_bot_boards.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kBoardGroup[] = "200001";
constexpr char kBoardWeatherName[] = "天气小助手";
constexpr char kBoardScheduleBot[] = "300003";
constexpr char kBoardScheduleName[] = "日程提醒";
constexpr char kBoardCodeBot[] = "300004";
constexpr char kBoardCodeName[] = "代码助手";
constexpr guint kBoardPushSeconds = 30;
constexpr std::int64_t kBoardMinute = 60;

struct BoardDemo {
  std::unique_ptr<BotBoardsStandin> boards;
  std::weak_ptr<const bool> serviceAlive;
  guint timer = 0;
  int step = 0;
};

BoardDemo& boardDemo() {
  static BoardDemo demo;
  return demo;
}

std::int64_t boardNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string clockText(std::int64_t when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

proto::BotBoardMessage weatherBoard(std::int64_t when) {
  return boardOf(kWeatherBot, kBoardWeatherName, kBoardGroup, proto::CT_GROUP,
                 proto::BOT_BOARD_CONTENT_TYPE_TEXT,
                 "今日值班：王芳\n发布窗口：周四 20:00–22:00\n北京 多云转晴 18℃（" +
                     clockText(when) + " 更新）",
                 when);
}

proto::BotBoardMessage groupCodeBoard(std::int64_t when) {
  return boardOf(kBoardCodeBot, kBoardCodeName, kBoardGroup, proto::CT_GROUP,
                 proto::BOT_BOARD_CONTENT_TYPE_MARKDOWN,
                 "**本周迭代**\n\n- [x] 登录页改版\n- [ ] 消息搜索\n- [ ] 看板推送\n\n"
                 "发布版本 `v2.3.0`，详见 [发布说明](https://larkbay.test/release)",
                 when);
}

proto::BotBoardMessage scheduleBoard(std::int64_t when) {
  return boardOf(kBoardScheduleBot, kBoardScheduleName, kBoardGroup, proto::CT_GROUP,
                 proto::BOT_BOARD_CONTENT_TYPE_HTML,
                 "<p><b>10:00</b> 项目周会（三楼会议室）</p>"
                 "<p><b>15:30</b> 设计评审</p>"
                 "<p><a href=\"https://larkbay.test/schedule\">查看完整日程</a></p>",
                 when);
}

proto::BotBoardMessage codeChatBoard(std::int64_t when, int build) {
  return boardOf(kBoardCodeBot, kBoardCodeName, kDemoUserId, proto::CT_BOT,
                 proto::BOT_BOARD_CONTENT_TYPE_MARKDOWN,
                 "### 构建状态\n\n最近一次构建 **#" + std::to_string(build) +
                     "** 通过，耗时 `3m12s`。",
                 when);
}

nlohmann::json boardGroupLlmBots() {
  const nlohmann::json weather = nlohmann::json::array(
      {{{"id", "city"}, {"type", "input"}, {"label", "城市"}, {"name", "city"},
        {"placeholder", "例如：北京"}},
       {{"id", "unit"}, {"type", "select"}, {"label", "温度单位"}, {"name", "unit"},
        {"options", "摄氏度#华氏度"}, {"selectValue", "摄氏度"}}});
  const nlohmann::json schedule = nlohmann::json::array(
      {{{"id", "detail"}, {"type", "select"}, {"label", "详细程度"}, {"name", "detail"},
        {"options", "#简洁##详细#"}, {"selectValue", "详细"}},
       {{"id", "remind"}, {"type", "input"}, {"label", "提前提醒（分钟）"}, {"name", "remind"},
        {"placeholder", "例如：15"}}});
  return nlohmann::json::array({{{"botId", kWeatherBot},
                                 {"prompt", "你是一名天气播报员"},
                                 {"botNickname", kBoardWeatherName},
                                 {"paramJson", weather.dump()}},
                                {{"botId", kBoardScheduleBot},
                                 {"prompt", "你负责团队日程"},
                                 {"botNickname", kBoardScheduleName},
                                 {"paramJson", schedule.dump()}}});
}

gboolean boardDemoTick(gpointer) {
  BoardDemo& demo = boardDemo();
  if (demo.serviceAlive.expired() || !demo.boards) {
    demo.timer = 0;
    return G_SOURCE_REMOVE;
  }
  // The boards are the first account's: they change once its timeline has begun.
  if (demoTimelineNext() == 0) return G_SOURCE_CONTINUE;
  const std::int64_t now = boardNow();
  switch (demo.step++ % 4) {
    case 0:
      demo.boards->push(weatherBoard(now));
      break;
    case 1: {
      proto::BotBoardMessage gone = scheduleBoard(now);
      gone.clear_content();
      demo.boards->push(gone);
      break;
    }
    case 2:
      demo.boards->push(scheduleBoard(now));
      break;
    default:
      demo.boards->push(codeChatBoard(now, 1000 + demo.step));
      break;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void installBotBoardsDemo(StandinService& service) {
  BoardDemo& demo = boardDemo();
  if (demo.timer != 0) g_source_remove(demo.timer);
  demo = BoardDemo{};
  demo.boards = std::make_unique<BotBoardsStandin>(service);
  demo.serviceAlive = service.lifetime();
  const std::int64_t now = boardNow();
  demo.boards->setBoards(kBoardGroup, {weatherBoard(now - 5 * kBoardMinute),
                                       groupCodeBoard(now - 90 * kBoardMinute),
                                       scheduleBoard(now - 3 * 60 * kBoardMinute)});
  proto::BotBoardMessage tips = boardOf(
      kBoardCodeBot, kBoardCodeName, kDemoUserId, proto::CT_BOT,
      proto::BOT_BOARD_CONTENT_TYPE_TEXT, "输入 /help 查看全部指令", now - 30 * kBoardMinute);
  demo.boards->setBoards(kBoardCodeBot, {codeChatBoard(now - 20 * kBoardMinute, 1000), tips});
  demo.timer = g_timeout_add_seconds(kBoardPushSeconds, &boardDemoTick, nullptr);
  // The group's two LLM bots, in place of the list the composer demo gave it.
  composerListsLlmWriter(service)(kBoardGroup, boardGroupLlmBots());
}

}  // namespace standin
