// The address book and its caches against the stand-in service and a real chat.db.
#include "app/neighbours/address_book.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/nav/session_reset.h"
#include "core/proto/conversation.pb.h"
#include "core/state/container.h"
#include "features/contacts/address_book_cache.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/api.h"
#include "features/contacts/install.h"
#include "tests/core/store/cache_test_env.h"
#include "tests/support/standin_contacts.h"

namespace {

using core::blockOn;
using Ids = std::vector<std::string>;
using standin::BookEntry;
using standin::BookItem;

constexpr char kKey[] = "addressBookListApi";

// Keeps the order and the duplicates of the list; the test with several items of one type relies
// on both.
Ids ids(const contacts::AddressBookList& list) {
  Ids out;
  for (const auto& entry : list) out.push_back(entry.id());
  return out;
}

// Gives one id per key in the map's own order, so an entry that came twice shows up once.
Ids ids(const contacts::AddressBookMap& map) {
  Ids out;
  for (const auto& [id, entry] : map) out.push_back(id);
  return out;
}

// Two friends, a group and a bot. The second book drops both friends and the bot, brings a new
// friend and a new group and keeps 200001, so a change of book shows removals, additions and a
// survivor.
const std::vector<BookItem> kFirstBook =
    standin::addressBookOf({{"100001", "林小雨"}, {"100002", "陈思远"}}, {{"200001", "产品讨论组"}},
                           {{"300001", "天气助手"}});
const std::vector<BookItem> kSecondBook = standin::addressBookOf(
    {{"100003", "王晓明"}}, {{"200001", "产品讨论组"}, {"200002", "读书会"}}, {});

class AddressBookTest : public cachetest::CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    book_ = std::make_unique<standin::ContactsStandin>(*service_);
    // These caches belong to the process and not to container_, so whatever an earlier test loaded
    // has to be cleared here.
    contacts::clearAddressBookCache();
  }

  void reload() { blockOn(contacts::reloadAddressBookCache()); }
  // Asking for future() is what counts as reading a holder; one that is merely fetched with get()
  // stays notRead.
  Ids loaded(const core::Provider<contacts::AddressBookHolder>& provider) {
    return ids(blockOn(container_.get(provider)->future()));
  }
  // With any other count than one this returns a marker such as "<0 rows>", so a failed comparison
  // shows how many rows there were.
  std::string storedBytes() {
    auto stored = rows(kKey);
    return stored.size() == 1 ? stored[0].data : "<" + std::to_string(stored.size()) + " rows>";
  }
  // The marker text does not parse, since its first byte reads as an end of group that was never
  // opened. The check therefore fails as well when there is not exactly one row.
  std::string storedHash() {
    proto::AddressBookResponse r;
    EXPECT_TRUE(r.ParseFromString(storedBytes()));
    return r.hash();
  }
  // Expects the maps to hold the same ids as the lists, which fits only books without a repeated
  // type or id. The test with repeated types compares each view by itself.
  void expectContainers(const Ids& friends, const Ids& groups, const Ids& bots) {
    EXPECT_EQ(ids(*contacts::cachedFriends()), friends);
    EXPECT_EQ(ids(*contacts::cachedGroups()), groups);
    EXPECT_EQ(ids(*contacts::cachedBots()), bots);
    EXPECT_EQ(ids(*contacts::friendsById()), friends);
    EXPECT_EQ(ids(*contacts::groupsById()), groups);
  }

  std::unique_ptr<standin::ContactsStandin> book_;
  core::Container container_;
};

TEST_F(AddressBookTest, FirstRunStoresOneRowAndFillsEveryView) {
  book_->setAddressBook(kFirstBook);
  reload();
  // One request so far, made before there was a stored row to take a hash from.
  EXPECT_EQ(book_->sentHashes(), Ids{""});
  EXPECT_EQ(storedHash(), book_->currentHash());
  expectContainers({"100001", "100002"}, {"200001"}, {"300001"});
  EXPECT_EQ(contacts::friendsById()->at("100002").name(), "陈思远");
  EXPECT_EQ(loaded(contacts::addressBookProvider), (Ids{"100001", "100002", "200001", "300001"}));
  EXPECT_EQ(loaded(contacts::friendListProvider), (Ids{"100001", "100002"}));
  // The holders' loads sent the stored hash and got "unchanged".
  EXPECT_EQ(book_->sentHashes().back(), book_->currentHash());
  // The reload and both holder loads asked the service, but only the first of them got a whole
  // book.
  EXPECT_EQ(book_->fullAnswers(), 1);
}

TEST_F(AddressBookTest, AnUnchangedAnswerReusesTheStoredBytesAndWritesNothing) {
  book_->setAddressBook(kFirstBook);
  auto first = blockOn(contacts::addressBookListApi());
  const std::string stored = storedBytes();
  // Counting starts after the first load, so the write that stored the book is not included.
  countWrites();

  auto again = blockOn(contacts::addressBookListApi());
  EXPECT_EQ(book_->sentHashes().back(), book_->currentHash());
  // Still one full answer, so the second reply held no book and its entries must come from what
  // was kept.
  EXPECT_EQ(book_->fullAnswers(), 1);
  EXPECT_EQ(again.SerializeAsString(), stored);
  EXPECT_EQ(first.SerializeAsString(), stored);
  EXPECT_EQ(storedBytes(), stored);
  EXPECT_EQ(writes(), 0);
}

TEST_F(AddressBookTest, ANewBookUpdatesTheOneRowAndReplacesTheContainers) {
  book_->setAddressBook(kFirstBook);
  reload();
  const auto oldFriends = contacts::cachedFriends();
  const auto oldGroups = contacts::groupsById();

  book_->setAddressBook(kSecondBook);
  reload();
  EXPECT_EQ(storedHash(), book_->currentHash());  // one row, now the new answer
  expectContainers({"100003"}, {"200001", "200002"}, {});
  // A reader that kept the old snapshot still sees it whole.
  EXPECT_EQ(ids(*oldFriends), (Ids{"100001", "100002"}));
  EXPECT_EQ(ids(*oldGroups), Ids{"200001"});
}

// An empty list could be mistaken for an unchanged answer, and the new hash tells them apart. If
// they were confused, the first book's ids would still be in the containers.
TEST_F(AddressBookTest, AnEmptyBookWithANewHashIsARealEmptyBook) {
  book_->setAddressBook(kFirstBook);
  reload();
  book_->setAddressBook({});  // the user left everything: an empty list, a new hash
  reload();
  expectContainers({}, {}, {});
  EXPECT_EQ(storedHash(), book_->currentHash());
  EXPECT_EQ(loaded(contacts::addressBookProvider), Ids{});
  // The next request sends the empty book's hash.
  EXPECT_EQ(book_->sentHashes().back(), book_->currentHash());
}

TEST_F(AddressBookTest, OfflineEveryViewShowsTheStoredBook) {
  book_->setAddressBook(kFirstBook);
  reload();
  // With the caches cleared, only the stored row can supply the first book. The service holds the
  // second one, so a reply that got through would show at once.
  contacts::clearAddressBookCache();
  book_->setAddressBook(kSecondBook);
  book_->setOffline(true);

  reload();
  expectContainers({"100001", "100002"}, {"200001"}, {"300001"});
  EXPECT_EQ(loaded(contacts::addressBookProvider), (Ids{"100001", "100002", "200001", "300001"}));
  EXPECT_EQ(loaded(contacts::friendListProvider), (Ids{"100001", "100002"}));
  EXPECT_EQ(book_->fullAnswers(), 1);
}

// A failed load with no row must still end in an empty list, and it must not store a row that a
// later load would take for a real book.
TEST_F(AddressBookTest, OfflineWithNothingStoredLeavesEverythingEmpty) {
  book_->setOffline(true);
  reload();
  expectContainers({}, {}, {});
  EXPECT_EQ(loaded(contacts::addressBookProvider), Ids{});
  EXPECT_TRUE(rows(kKey).empty());
}

TEST_F(AddressBookTest, OfSeveralItemsOfOneTypeTheLastListWinsAndTheMapsCollectAll) {
  book_->setAddressBook({
      {"好友", proto::CT_P2P, {{"100001", "旧名"}, {"100002", "陈思远"}}},
      {"群聊", proto::CT_GROUP, {{"200001", "产品讨论组"}}},
      {"未知", proto::CT_UNKNOWN, {{"900001", "其他"}}},
      {"好友", proto::CT_P2P, {{"100003", "王晓明"}, {"100001", "林小雨"}}},
      {"群聊", proto::CT_GROUP, {{"200002", "读书会"}}},
  });
  reload();
  // Each friends item replaces the list, so only 100003 and 100001 remain. The maps are added to
  // instead: 100002 stays from the first item, and 100001 takes its later name.
  EXPECT_EQ(ids(*contacts::cachedFriends()), (Ids{"100003", "100001"}));
  EXPECT_EQ(ids(*contacts::friendsById()), (Ids{"100001", "100002", "100003"}));
  EXPECT_EQ(contacts::friendsById()->at("100001").name(), "林小雨");  // the later entry
  EXPECT_EQ(ids(*contacts::cachedGroups()), Ids{"200002"});
  EXPECT_EQ(ids(*contacts::groupsById()), (Ids{"200001", "200002"}));
  EXPECT_TRUE(contacts::cachedBots()->empty());
  EXPECT_EQ(loaded(contacts::friendListProvider), (Ids{"100003", "100001"}));
  // The whole book joins all items in order, so 100001 appears twice and the entry of unknown type
  // is kept.
  EXPECT_EQ(loaded(contacts::addressBookProvider),
            (Ids{"100001", "100002", "200001", "900001", "100003", "100001", "200002"}));
}

TEST_F(AddressBookTest, IsInAddressBookAnswersFromTheLastLoadAndStartsAReload) {
  book_->setAddressBook(kFirstBook);
  auto holder = container_.get(contacts::addressBookProvider);
  // Answers false because there is no list yet, but also starts the load that the next line waits
  // for.
  EXPECT_FALSE(contacts::isInAddressBook(container_, "100001"));  // never loaded
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return holder->state().phase == core::AsyncPhase::value; }));
  EXPECT_EQ(book_->sentHashes().size(), 1u);

  book_->setAddressBook(kSecondBook);
  EXPECT_TRUE(contacts::isInAddressBook(container_, "100001"));
  // While that reload runs, the previous list still answers.
  EXPECT_EQ(holder->state().phase, core::AsyncPhase::loading);
  EXPECT_TRUE(contacts::isInAddressBook(container_, "300001"));
  // The service already has the second book, so a false here shows that the call does not wait for
  // the running reload.
  EXPECT_FALSE(contacts::isInAddressBook(container_, "100003"));
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return holder->state().phase == core::AsyncPhase::value; }));
  EXPECT_TRUE(contacts::isInAddressBook(container_, "100003"));
  EXPECT_FALSE(contacts::isInAddressBook(container_, "100001"));
}

TEST_F(AddressBookTest, InvalidatingReloadsTheHoldersThatWereRead) {
  book_->setAddressBook(kFirstBook);
  EXPECT_EQ(loaded(contacts::friendListProvider), (Ids{"100001", "100002"}));
  auto friends = container_.get(contacts::friendListProvider);
  Ids heard;
  auto listening = friends->listen([&](const core::AsyncValue<contacts::AddressBookList>& v) {
    // A holder that is reloading can still carry its previous list, so only the value phase
    // counts; otherwise the wait below could end with the old ids.
    if (v.phase == core::AsyncPhase::value) heard = ids(*v.value);
  });
  const auto before = book_->sentHashes().size();

  book_->setAddressBook(kSecondBook);
  contacts::invalidateAddressBookHolders(container_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, Ids{"100003"});
  // Only the friend list had been read; the whole book waits for its first use.
  EXPECT_EQ(book_->sentHashes().size(), before + 1);
  EXPECT_EQ(container_.get(contacts::addressBookProvider)->state().phase,
            core::AsyncPhase::notRead);
}

// install() wires the feature into start-up, sign-out and the session reset; once per
// process, as at start-up.
class InstalledAddressBookTest : public AddressBookTest {
 protected:
  // Runs once before the suite's first test, whereas SetUp would install again for each one.
  static void SetUpTestSuite() { contacts::install(); }
};

TEST_F(InstalledAddressBookTest, SignOutEmptiesTheListsAndTheMaps) {
  core::sessionToken = "t1";
  book_->setAddressBook(kFirstBook);
  // Goes through the app's entry point and not the contacts function, so this also covers what
  // install() connected.
  blockOn(app::reloadAddressBookCache());
  expectContainers({"100001", "100002"}, {"200001"}, {"300001"});

  core::clearLoginState();
  expectContainers({}, {}, {});
}

TEST_F(InstalledAddressBookTest, AnAnswerThatArrivesAfterSignOutIsDropped) {
  core::sessionToken = "t1";
  book_->setAddressBook(kFirstBook);
  // The delay holds the answer back long enough for the sign-out to fall between request and
  // answer.
  book_->setDelay(std::chrono::milliseconds(200));
  auto reloading = core::launch(app::reloadAddressBookCache());
  // A recorded hash means the request has reached the service; signing out before that would test
  // a load that never asked.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !book_->sentHashes().empty(); }));

  // Signing out empties the containers. The late answer belongs to the session that has ended and
  // must not fill them again.
  core::clearLoginState();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return reloading.done(); }));
  reloading.get();
  expectContainers({}, {}, {});
}

TEST_F(InstalledAddressBookTest, TheSessionResetDiscardsBothHolders) {
  book_->setAddressBook(kFirstBook);
  auto oldBook = container_.get(contacts::addressBookProvider);
  // This holder is fetched but not loaded, and the reset has to discard it all the same.
  auto oldFriends = container_.get(contacts::friendListProvider);
  // Two friends, one group and one bot make four, so the old holder really has a list to lose.
  EXPECT_EQ(loaded(contacts::addressBookProvider).size(), 4u);

  app::resetSessionProviders(*container_.get(app::sessionResetProvider));
  EXPECT_TRUE(oldBook->disposed());
  EXPECT_TRUE(oldFriends->disposed());
  auto fresh = container_.get(contacts::addressBookProvider);
  EXPECT_NE(fresh, oldBook);
  EXPECT_EQ(fresh->state().phase, core::AsyncPhase::notRead);
}

}  // namespace
