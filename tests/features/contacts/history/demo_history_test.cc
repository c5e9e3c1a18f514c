// The demo of `make run`: the history search of the demo chats pages as the demo says (75
// hits, 29 hits, a group whose pages repeat hits), filters to pictures, and the demo user's
// own record carries what the profile card shows.
#include <gtest/gtest.h>

#include <set>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/proto/user.pb.h"
#include "core/session/session.h"
#include "core/state/holder.h"
#include "core/text/json_text.h"
#include "features/chat/chat_info.h"
#include "features/contacts/pages/chat_history_search.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_codes.h"
#include "tests/support/demo_signed_in.h"

namespace {

// Runs the history search and the profile load against the demo data of a signed-in user, with no
// page in between. pageThrough() starts a search, waits, then loads pages while hasMore() holds,
// and returns the total held after each answer, so a test can compare the growth as a list of
// sizes. It uses EXPECT_ checks because gtest allows ASSERT_ only in functions that return void.
class DemoHistoryTest : public testsupport::DemoSignedInTest {
 protected:
  // Searches and loads pages until the end; the sizes held after each answer.
  static std::vector<std::size_t> pageThrough(contacts::ChatHistorySearch& search) {
    std::vector<std::size_t> held;
    search.searchChatHistory();
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return !search.searching(); }));
    held.push_back(search.results() ? search.results()->size() : 0);
    // The cap of 10 answers keeps a paging that never ends from looping forever; the 75-hit chat
    // needs 3.
    while (search.hasMore() && held.size() < 10) {
      search.loadMoreChatHistory();
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return !search.loadingMore(); }));
      held.push_back(search.results()->size());
    }
    return held;
  }

};

TEST_F(DemoHistoryTest, TheDemoChatsPageAsDescribed) {
  contacts::ChatHistorySearch seventyFive("100001", proto::CT_P2P);
  EXPECT_EQ(pageThrough(seventyFive), (std::vector<std::size_t>{30, 60, 75}));
  std::set<std::string> types;
  for (const auto& hit : *seventyFive.results()) types.insert(hit["type"].get<std::string>());
  for (const char* type : {"1", "2", "3", "4", "5", "6", "7", "8", "10", "11"})
    EXPECT_EQ(types.count(type), 1u) << type;

  contacts::ChatHistorySearch twentyNine("100003", proto::CT_P2P);
  // A short first page does not end the paging: hasMore() stays true after 29 hits, and a second
  // answer that adds nothing ends it.
  EXPECT_EQ(pageThrough(twentyNine), (std::vector<std::size_t>{29, 29}));

  contacts::ChatHistorySearch repeating("200001", proto::CT_GROUP);
  pageThrough(repeating);
  std::set<std::string> ids;
  for (const auto& hit : *repeating.results()) ids.insert(hit["id"].get<std::string>());
  EXPECT_EQ(ids.size(), repeating.results()->size());
  // At 30 hits a page, two answers hold at most 60, so this takes at least a third one.
  EXPECT_GT(repeating.results()->size(), 60u);

  contacts::ChatHistorySearch pictures("200001", proto::CT_GROUP);
  // selectFilter() starts the search by itself; no searchChatHistory() call is needed.
  pictures.selectFilter("2");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !pictures.searching(); }));
  // An empty list would let the loop below pass without checking a hit.
  ASSERT_TRUE(pictures.results() && !pictures.results()->empty());
  for (const auto& hit : *pictures.results()) EXPECT_EQ(hit["type"], "2");
}

TEST_F(DemoHistoryTest, TheDemoUsersOwnRecordHasWhatTheCardShows) {
  auto notifier = core::makeHolder<chat::ChatInfoNotifier>(std::string(standin::kDemoUserId));
  // Waits for the load to end, so the state read next is the loaded one.
  core::blockOn(notifier->loadChatInfo(proto::CT_P2P));
  const chat::ChatInfo& info = notifier->state();
  EXPECT_FALSE(info.loading);
  EXPECT_EQ(info.isVip, 1);
  EXPECT_GT(info.onLineDay, 0);
  EXPECT_TRUE(info.registerTimeText.has_value());
  EXPECT_FALSE(info.country.empty());
  ASSERT_TRUE(info.medals.has_value());
  bool beta = false;
  for (const auto& medal : *info.medals) beta = beta || medal.name() == "内测用户";
  EXPECT_TRUE(beta);
}

}  // namespace
