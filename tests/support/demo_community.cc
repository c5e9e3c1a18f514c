// The demo community for `make run`: five boards with owners, administrators and
// followers (one only its owner sees, one of 10,000 posts), posts of the four content types
// (one pinned, some from a group chat, one with 1,000 comments), comments with replies,
// related and recommended groups, a draft, rewards and blocked authors, for both demo
// accounts.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_community_find.h"
#include "tests/support/standin_my_lists.h"
#include "tests/support/standin_post_editor.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

using CommunityDemoJson = nlohmann::json;

// These ids are written out again as plain numbers in the board lists and the search demo, so
// renumbering a board here means changing it there as well.
constexpr std::int64_t kCommunityDesktopBoard = 1;
constexpr std::int64_t kCommunityPhotoBoard = 2;
constexpr std::int64_t kCommunityReadingBoard = 3;
constexpr std::int64_t kCommunityLongBoard = 4;
constexpr std::int64_t kCommunityNotesBoard = 5;
constexpr std::int64_t kCommunityFriendBoard = 6;
constexpr int kCommunityLongBoardPosts = 10000;
// putDemoPosts creates the posts of this range and putDemoThreads walks the same two constants to
// give each its comments, so posts and threads stay in step when either value changes.
constexpr std::int64_t kCommunityFirstSharedPost = 5000;
constexpr int kCommunitySharedPosts = 300;
constexpr char kCommunityPhotographerId[] = "10003";
constexpr char kCommunityPhotographerName[] = "陈一鸣";
constexpr char kCommunityTesterId[] = "10004";
constexpr char kCommunityTesterName[] = "周子航";
constexpr char kCommunityDemoGroup[] = "200001";
constexpr char kCommunityDemoGroupName[] = "产品讨论组";

// The keys are in snake case, unlike the camel case of boards and posts. The avatar is asked for
// with the same id and name as in communityDemoPost and communityDemoComment, so a person is
// pictured alike on a card and beside a post.
CommunityDemoJson communityUserCard(const std::string& id, const std::string& name) {
  return {{"user_id", id}, {"nickname", name}, {"avatar_url", demoAvatarUrl(id, name)}};
}

// The last three parameters are all int, so swapping two of them still compiles. Only the photo
// board gets needCoin 1, in line with the price its description names; the choice is made by id,
// not by an argument.
CommunityDemoJson communityDemoBoard(std::int64_t id, const std::string& name,
                                     const std::string& desc, const std::string& owner, int members,
                                     int visibleRange, int publishAuthority) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object. One
  // element of another shape would turn the whole value into an array. The "ba" prefix keeps the
  // avatar key of board 1 apart from that of a user or group with the same number.
  return {{"id", id},
          {"name", name},
          {"avatar", demoAvatarUrl("ba" + std::to_string(id), name)},
          {"desc", desc},
          {"createBy", owner},
          {"memberNum", members},
          {"groupNum", 1},
          {"lastActive", 1765000000},
          {"needCoin", id == kCommunityPhotoBoard ? 1 : 0},
          {"visibleRange", visibleRange},
          {"publishAuthority", publishAuthority}};
}

// Builds a post whose age and counters follow from its id and likes. Id 2 gives a createTime of
// 1765000000 - 7200 = 1764992800 and the text for two hours ago. With 30 likes it has isLiked 0,
// collectNum 10 and amountNum 7, as the divisions round down; an odd number of likes marks it as
// liked.
CommunityDemoJson communityDemoPost(std::int64_t id, std::int64_t boardId, const std::string& title,
                                    const std::string& content, int contentType,
                                    const std::string& senderId, const std::string& senderName,
                                    int likes, int sticky = 0,
                                    const CommunityDemoJson& group = nullptr) {
  // The group is null unless one is passed, but its key is present in every post built here.
  return {{"id", id},
          {"baId", boardId},
          {"title", title},
          {"content", content},
          {"contentType", contentType},
          {"senderId", senderId},
          {"senderNickname", senderName},
          {"senderAvatar", demoAvatarUrl(senderId, senderName)},
          {"isVip", senderId == kCommunityPhotographerId ? 1 : 0},
          {"createTime", 1765000000 - id * 3600},
          {"createTimeText", std::to_string(id) + "小时前"},
          {"likeNum", likes},
          {"isLiked", likes % 2},
          {"collectNum", likes / 3},
          {"isCollected", 0},
          {"amountNum", likes / 4},
          {"isReward", 0},
          {"isSticky", sticky},
          {"commentNum", 2},
          {"group", group}};
}

// Replies are comments built by this same function and passed in as an array, empty by default.
// Comment 104 gets createTime 1765000000 - 6240 = 1764993760, likeNum 104 % 6 = 2 and isLiked "1".
CommunityDemoJson communityDemoComment(std::int64_t id, std::int64_t postId,
                                       const std::string& senderId, const std::string& senderName,
                                       const std::string& content,
                                       CommunityDemoJson replies = CommunityDemoJson::array()) {
  // Here isLiked is a string, while communityDemoPost gives a number. repliesNum is taken from the
  // array, so it can't drift from the replies handed in.
  return {{"id", id},
          {"postId", postId},
          {"content", content},
          {"senderId", senderId},
          {"senderNickname", senderName},
          {"senderAvatar", demoAvatarUrl(senderId, senderName)},
          {"isVip", 0},
          {"createTime", 1765000000 - id * 60},
          {"likeNum", static_cast<int>(id % 6)},
          {"isLiked", id % 2 == 0 ? "1" : "0"},
          {"amountNum", 0},
          {"isReward", 0},
          {"repliesNum", static_cast<int>(replies.size())},
          {"replies", replies}};
}

// Each putBoard call takes the board, its owner's card and its administrators' cards. The owner is
// named twice, as createBy in the board and as the card beside it, and the two must be the same
// user.
void putDemoBoards(CommunityStandin& community) {
  const CommunityDemoJson me = communityUserCard(kDemoUserId, kDemoUserName);
  const CommunityDemoJson second = communityUserCard(kSecondDemoUserId, kSecondDemoUserName);
  const CommunityDemoJson photographer =
      communityUserCard(kCommunityPhotographerId, kCommunityPhotographerName);
  const CommunityDemoJson tester = communityUserCard(kCommunityTesterId, kCommunityTesterName);
  community.putBoard(communityDemoBoard(kCommunityDesktopBoard, "桌面客户端",
                                        "客户端使用心得与问题反馈", kDemoUserId, 128, 0, 0),
                     me, CommunityDemoJson::array({second}));
  // The first demo user is an administrator here, which must agree with the setAdminLevel call in
  // putDemoThreads and with the isAdmin value of this board in the board lists.
  community.putBoard(communityDemoBoard(kCommunityPhotoBoard, "摄影分享", "发布一篇需要 1 个金币",
                                        kCommunityPhotographerId, 356, 0, 1),
                     photographer, CommunityDemoJson::array({me, tester}));
  // The empty array passes an administrator list with nobody in it, unlike the nullptr of the long
  // board below.
  community.putBoard(communityDemoBoard(kCommunityReadingBoard, "读书会",
                                        "每周一本，欢迎分享读后感", kSecondDemoUserId, 42, 0, 2),
                     second, CommunityDemoJson::array());
  // The long list: its owner card and administrators are left out of the answer.
  community.putBoard(communityDemoBoard(kCommunityLongBoard, "万帖试验场", "一万篇帖子的长列表",
                                        kCommunityTesterId, 9, 0, 0),
                     nullptr, nullptr);
  // The only board here with visibleRange 1, which goes with its description as visible to the
  // owner alone.
  community.putBoard(
      communityDemoBoard(kCommunityNotesBoard, "我的笔记", "仅自己可见", kDemoUserId, 0, 1, 2), me,
      CommunityDemoJson::array());
  // A friend's board, shown on that friend's sender card.
  community.putBoard(communityDemoBoard(kCommunityFriendBoard, "山野徒步", "周末去哪儿走走",
                                        "100002", 23, 0, 0),
                     communityUserCard("100002", "王芳"), CommunityDemoJson::array());
}

// Threads are attached later by post id alone, without a board, so the ids listed here must be
// unique across boards: 1 to 6, 11, 12, 21, 31 and the shared range. Each post also names its
// board itself, and that must be the board it is added to.
void putDemoPosts(CommunityStandin& community) {
  const CommunityDemoJson fromGroup = {
      {"id", 1},
      {"groupId", kCommunityDemoGroup},
      {"name", kCommunityDemoGroupName},
      {"avatarUrl", demoAvatarUrl(kCommunityDemoGroup, kCommunityDemoGroupName)},
      {"introduction", "新功能与版本计划"}};
  // These posts run through contentType 1 to 4, with a Markdown table under 2 and HTML tags under
  // 4, so text and type have to be changed together. Post 5 spells out sticky 0 only because the
  // group comes after it in the parameter list; its title holds a line break on purpose of showing
  // a title of two lines.
  community.addPosts(
      kCommunityDesktopBoard,
      {communityDemoPost(1, kCommunityDesktopBoard, "置顶：板块公约",
                         "友善交流，问题请附上版本号与系统。", 1, kDemoUserId, kDemoUserName, 12,
                         1),
       communityDemoPost(
           2, kCommunityDesktopBoard, "快捷键一览",
           "## 常用快捷键\n\n| 操作 | 按键 |\n|---|---|\n| 发送 | Enter |\n| 换行 | Shift+Enter |",
           2, kSecondDemoUserId, kSecondDemoUserName, 30),
       communityDemoPost(3, kCommunityDesktopBoard, "新版本的富文本说明", "", 3, kDemoUserId,
                         kDemoUserName, 5),
       communityDemoPost(
           4, kCommunityDesktopBoard, "托盘图标不显示？",
           "<p>在部分桌面上需要安装 <b>状态通知</b> 扩展。</p><ul><li>GNOME</li><li>KDE</li></ul>",
           4, kCommunityTesterId, kCommunityTesterName, 8),
       communityDemoPost(5, kCommunityDesktopBoard, "来自产品讨论组的\n多行标题",
                         "群里整理的需求清单，欢迎补充。", 2, kDemoUserId, kDemoUserName, 3, 0,
                         fromGroup),
       communityDemoPost(6, kCommunityDesktopBoard, "一千条评论的讨论帖",
                         "评论区向下滚动会按页加载，试试点赞、回复和删除。\n更多说明见 https://example.com/help",
                         1, kCommunityPhotographerId, kCommunityPhotographerName, 40)});
  // Post 11 needs contentType 2, since its picture is a Markdown image link built around the
  // address from demoPhotoUrl.
  community.addPosts(
      kCommunityPhotoBoard,
      {communityDemoPost(11, kCommunityPhotoBoard, "傍晚的江边",
                         "![江边](" + demoPhotoUrl(1, true) + ")\n\n光圈 f/8。", 2,
                         kCommunityPhotographerId, kCommunityPhotographerName, 64),
       communityDemoPost(12, kCommunityPhotoBoard, "街头人像的几点体会", "多观察光线，少换镜头。",
                         1, kCommunityTesterId, kCommunityTesterName, 21)});
  community.addPosts(kCommunityReadingBoard,
                     {communityDemoPost(21, kCommunityReadingBoard, "本周共读：《额尔古纳河右岸》",
                                        "读完第一部，大家怎么看？", 1, kSecondDemoUserId,
                                        kSecondDemoUserName, 17)});
  // The posts the demo chats' post cards share (ids 5000 to 5299), in the reading board.
  std::vector<CommunityDemoJson> shared;
  // Likes run from 0 to 29 and start over, ten rounds in all, so liked and unliked posts
  // alternate. Post 5007 has 7 likes, isLiked 1, collectNum 2 and amountNum 1.
  for (int n = 0; n < kCommunitySharedPosts; ++n) {
    shared.push_back(communityDemoPost(kCommunityFirstSharedPost + n, kCommunityReadingBoard,
                                       "分享一篇读书笔记",
                                       "最近读完了《平凡的世界》，记录几点感想……\n\n"
                                       "孙少平的坚持最打动我。",
                                       1, kSecondDemoUserId, kSecondDemoUserName, n % 30));
    // Replaces the text derived from the id, which would read 5000 hours and more for these posts.
    // It has to follow the push, as back() is the post just added; createTime keeps its derived
    // value.
    shared.back()["createTimeText"] = "昨天";
  }
  community.addPosts(kCommunityReadingBoard, shared);
  community.addGeneratedPosts(kCommunityLongBoard, kCommunityLongBoardPosts);
  community.addPosts(kCommunityNotesBoard,
                     {communityDemoPost(31, kCommunityNotesBoard, "待办", "- 整理相册\n- 写周报", 2,
                                        kDemoUserId, kDemoUserName, 0)});
}

// Runs after putDemoPosts, so the listed posts it names by id have been added by then.
void putDemoThreads(CommunityStandin& community) {
  // Comments 101 and 104 are top-level; 102 and 103 are nested in 101, which therefore gets
  // repliesNum 2. Every comment repeats the post id 2, which must match the first argument.
  // Comment 104 starts without replies and is given its long thread by installCommunityDemo.
  community.putComments(
      2, CommunityDemoJson::array(
             {communityDemoComment(
                  101, 2, kDemoUserId, kDemoUserName, "很实用，已收藏",
                  CommunityDemoJson::array(
                      {communityDemoComment(102, 2, kSecondDemoUserId, kSecondDemoUserName,
                                            "谢谢支持"),
                       communityDemoComment(103, 2, kCommunityTesterId, kCommunityTesterName,
                                            "回复 @[10002:林晓雨]：还有 Ctrl+K 吗？")})),
              communityDemoComment(104, 2, kCommunityPhotographerId, kCommunityPhotographerName,
                                   "能否出一个 Markdown 语法帖？")}));
  // The search demo states the same 1000 comments for post 6, and 12 for the shared posts it
  // lists, so these counts are to be changed in both places.
  community.addGeneratedComments(6, 1000);
  for (std::int64_t post = kCommunityFirstSharedPost;
       post < kCommunityFirstSharedPost + kCommunitySharedPosts; ++post)
    community.addGeneratedComments(post, 12);
  // The recommended groups of the posts' pages, the demo user's rights on the photo board
  // (an administrator there) and one post whose share text the server gives.
  const CommunityDemoJson recommended = CommunityDemoJson::array(
      {{{"groupId", kCommunityDemoGroup}, {"name", kCommunityDemoGroupName}},
       {{"groupId", "200002"}, {"name", "摄影爱好者"}}});
  // Posts 3, 12, 21, 31 and the shared ones are not in this list and get no recommended groups
  // here.
  for (std::int64_t post : {1, 2, 4, 5, 6, 11}) community.putPostGroups(post, recommended);
  community.setAdminLevel(kDemoUserId, kCommunityPhotoBoard, 2);
  community.setShareLink(2, "【栎桥社区】快捷键一览 https://liqiao.example/c/p/2");
  community.putComments(11, CommunityDemoJson::array({communityDemoComment(
                                111, 11, kCommunityTesterId, kCommunityTesterName, "色调很舒服")}));
  // The group's id serves as groupId and as chatId, as it does in the search demo's findGroup.
  community.putBoardGroups(
      kCommunityDesktopBoard,
      CommunityDemoJson::array(
          {{{"groupId", kCommunityDemoGroup},
            {"chatId", kCommunityDemoGroup},
            {"name", kCommunityDemoGroupName},
            {"avatarUrl", demoAvatarUrl(kCommunityDemoGroup, kCommunityDemoGroupName)},
            {"headcount", 12},
            {"introduction", "新功能与版本计划"},
            {"alwaysAgree", 0}}}));
  // Drafts are stored under a user id. array() makes the outer list an array, and the braces
  // inside it, holding only pairs, become the one draft object.
  community.putDrafts(kDemoUserId, CommunityDemoJson::array({{{"id", 901},
                                                              {"baId", kCommunityDesktopBoard},
                                                              {"title", "草稿：通知设置的建议"},
                                                              {"content", "还没写完……"},
                                                              {"contentType", 1}}}));
  // Post id and title are copied from the photo board's first post and are not looked up, so
  // renaming that post leaves this entry behind.
  community.putRewards(kDemoUserId, CommunityDemoJson::array({{{"postId", 11},
                                                               {"title", "傍晚的江边"},
                                                               {"amount", 2.0},
                                                               {"typ", "post"},
                                                               {"createTimeText", "昨天"}}}));
  community.putBlockedAuthors(kDemoUserId,
                              CommunityDemoJson::array({communityUserCard("10009", "广告账号")}));
  community.putBlockedAuthors(kSecondDemoUserId, CommunityDemoJson::array());
}

}  // namespace

// Fills one community in the order boards, posts, threads, then hands it by reference to the
// installers that add to it. Comment 104 comes from putDemoThreads, so the generated replies to it
// are added after that call.
void installCommunityDemo(StandinService& service) {
  CommunityStandin community(service);
  // The accounts are fetched anew for each request instead of being captured, so the lambda holds
  // no pointer that could go stale. Without accounts the viewer is an empty id.
  community.setViewerOf([](const RecordedRequest& request) {
    AccountStandin* accounts = demoAccounts();
    return accounts ? accounts->userIdOfToken(request.header("token")) : std::string();
  });
  putDemoBoards(community);
  putDemoPosts(community);
  putDemoThreads(community);
  installCommunityBoardListsDemo(service, community);
  // A long thread of replies for the replies sheet; rewards are paid from the account.
  community.addGeneratedReplies(104, 36);
  // Pays a reward from the user's gold coins and reports whether it was paid. With a balance of
  // 1.5 an amount of 2 is refused and nothing changes; a balance of exactly 2 is enough and leaves
  // 0.
  community.setCoinSpender([](const std::string& userId, double amount) {
    AccountStandin* accounts = demoAccounts();
    if (!accounts) return false;
    // The loop variable is a copy, so the subtraction below reaches the account only through
    // addUser.
    for (AccountUser user : accounts->users()) {
      if (user.userId != userId) continue;
      // Checked before the subtraction, so a reward larger than the balance can't push it below
      // zero.
      if (user.goldCoinAmount < amount) return false;
      user.goldCoinAmount -= amount;
      accounts->addUser(user);
      // Leaving at once also means the loop doesn't go on over the user list after addUser was
      // called.
      return true;
    }
    // Reached when no account has this user id, which counts as not paid.
    return false;
  });
  installPostEditorDemo(service, community);
  // Takes only the service: the search demo builds its own boards and posts, so a title changed
  // above doesn't reach the search results.
  installCommunityFindDemo(service);
  installMyListsDemo(service, community);
}

}  // namespace standin
