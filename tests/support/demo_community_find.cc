// The demo's community search (the demo boards and a set of their posts, 40 of them reading
// notes so that paging shows), the boards' related groups (7 on the desktop board, some
// that admit at once, 10 on the photo board, none elsewhere) and the posts of the demo's
// product group chat (10,000).
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_community_find.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr std::int64_t kFindDesktopBoard = 1;
constexpr std::int64_t kFindPhotoBoard = 2;
constexpr std::int64_t kFindReadingBoard = 3;
// The notes take the ids 5000 to 5039, which lie within the shared posts of the community demo, so
// a found note has a post of the same id there. Raising the count beyond 300 would leave that
// range.
constexpr std::int64_t kFindFirstNote = 5000;
constexpr int kFindNotes = 40;
constexpr int kFindPhotoGroups = 10;
constexpr char kFindProductGroup[] = "200001";
constexpr int kFindProductGroupPosts = 10000;

// findPost reads id, name and avatar back from this object, so all three must stay; reading a
// missing key of a const JSON object is undefined behaviour.
nlohmann::json findBoard(std::int64_t id, const std::string& name, const std::string& desc) {
  return {{"id", id},
          {"name", name},
          {"avatar", demoAvatarUrl("ba" + std::to_string(id), name)},
          {"desc", desc}};
}

// The board goes in twice, as baId and as the small ba object, both taken from the same argument
// so they can't differ. The createTime formula is that of communityDemoPost: post 21 gets
// 1765000000 - 75600 = 1764924400 in both.
nlohmann::json findPost(std::int64_t id, const nlohmann::json& board, const std::string& title,
                        const std::string& content, int contentType, const std::string& sender,
                        int comments) {
  return {{"id", id},
          {"baId", board["id"]},
          {"title", title},
          {"content", content},
          {"contentType", contentType},
          {"senderNickname", sender},
          {"createTime", 1765000000 - id * 3600},
          {"commentNum", comments},
          {"ba", {{"id", board["id"]}, {"name", board["name"]}, {"avatar", board["avatar"]}}}};
}

// An alwaysAgree of 1 marks a group that admits at once; 0 goes with the groups that are not
// joined directly.
nlohmann::json findGroup(const std::string& id, const std::string& name, int headcount,
                         const std::string& introduction, int alwaysAgree) {
  return {{"groupId", id},
          {"chatId", id},
          {"name", name},
          {"avatarUrl", demoAvatarUrl(id, name)},
          {"headcount", headcount},
          {"introduction", introduction},
          {"alwaysAgree", alwaysAgree}};
}

}  // namespace

// Fills the search with its own copies of boards and posts. Board 5, visible only to its owner,
// and its post 31 are left out of both lists, so they are not among the data searched.
void installCommunityFindDemo(StandinService& service) {
  CommunityFindStandin find(service);
  const nlohmann::json desktop = findBoard(kFindDesktopBoard, "桌面客户端", "客户端使用心得与问题反馈");
  const nlohmann::json photo = findBoard(kFindPhotoBoard, "摄影分享", "发布一篇需要 1 个金币");
  const nlohmann::json reading = findBoard(kFindReadingBoard, "读书会", "每周一本，欢迎分享读后感");
  find.addSearchBoards({desktop, photo, reading, findBoard(4, "万帖试验场", "一万篇帖子的长列表"),
                        findBoard(6, "山野徒步", "周末去哪儿走走")});
  // Ids and titles repeat those of putDemoPosts and must be kept equal by hand, while some
  // contents are shortened or worded differently. The number closing each post is its comment
  // count.
  std::vector<nlohmann::json> posts = {
      findPost(1, desktop, "置顶：板块公约", "友善交流，问题请附上版本号与系统。", 1, kDemoUserName, 2),
      findPost(2, desktop, "快捷键一览", "## 常用快捷键\n\n发送 Enter，换行 Shift+Enter", 2,
               kSecondDemoUserName, 2),
      findPost(4, desktop, "托盘图标不显示？", "在部分桌面上需要安装状态通知扩展（GNOME、KDE）。", 1,
               "周子航", 2),
      findPost(5, desktop, "来自产品讨论组的\n多行标题", "群里整理的需求清单，欢迎补充。", 2,
               kDemoUserName, 2),
      findPost(6, desktop, "一千条评论的讨论帖", "评论区向下滚动会按页加载，试试点赞、回复和删除。", 1,
               "陈一鸣", 1000),
      findPost(11, photo, "傍晚的江边", "光圈 f/8，快门 1/250。", 2, "陈一鸣", 2),
      findPost(12, photo, "街头人像的几点体会", "多观察光线，少换镜头。", 1, "周子航", 2),
      findPost(21, reading, "本周共读：《额尔古纳河右岸》", "读完第一部，大家怎么看？", 1,
               kSecondDemoUserName, 2)};
  // Every note has the same title and text, so one search term matches all 40 and the result runs
  // over several pages. The count of 12 equals the comments generated for each shared post.
  for (int n = 0; n < kFindNotes; ++n) {
    posts.push_back(findPost(kFindFirstNote + n, reading, "分享一篇读书笔记",
                             "最近读完了《平凡的世界》，记录几点感想……孙少平的坚持最打动我。", 1,
                             kSecondDemoUserName, 12));
  }
  find.addSearchPosts(posts);

  // Two of the desktop board's groups admit at once (the add-friend demo joins them).
  find.putBoardGroups(
      kFindDesktopBoard,
      {findGroup("260001", "城市骑行俱乐部", 86, "每周末一起骑行，欢迎新朋友直接加入。", 1),
       findGroup("260002", "咖啡品鉴社", 42, "分享咖啡豆和冲煮心得，入群需审核。", 0),
       findGroup("260003", "开源硬件小组", 57, "树莓派、单片机与各种小制作。", 1),
       findGroup("260011", "客户端测试组", 18, "新版本抢先体验与问题反馈，入群需审核。", 0),
       findGroup("260012", "主题与配色讨论", 9, "分享你的深色模式截图。", 0),
       findGroup("260013", "快捷键爱好者", 23, "键盘流的日常，一个介绍很长很长很长很长的群，用来看省略号。", 0),
       findGroup("260014", "插件开发者", 31, "机器人与插件的开发交流。", 0)});
  std::vector<nlohmann::json> photoGroups;
  // Counting from 1 gives the ids 260101 to 260110 with 21 to 30 members, clear of the desktop
  // board's groups, which end at 260014.
  for (int n = 1; n <= kFindPhotoGroups; ++n) {
    photoGroups.push_back(findGroup(std::to_string(260100 + n), "摄影同好 " + std::to_string(n) + " 群",
                                    20 + n, "扫街、风光与人像，入群需审核。", 0));
  }
  // The list is moved, as it isn't used again.
  find.putBoardGroups(kFindPhotoBoard, std::move(photoGroups));
  // The group is the one post 5 of the desktop board comes from in the community demo, so both ids
  // must stay the same.
  find.addGeneratedGroupPosts(kFindProductGroup, kFindProductGroupPosts);
}

}  // namespace standin
