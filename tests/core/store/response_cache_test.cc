// The response cache round against the stand-in service and a real chat.db.
#include "core/store/response_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/proto/conversation.pb.h"
#include "core/store/cache_endpoints.h"
#include "tests/core/store/cache_test_env.h"

namespace {

using cachetest::CacheTest;
using core::blockOn;
using proto::AddressBookResponse;
using proto::ConversationListResponse;

constexpr char kListPath[] = "v1/conversation/list";
constexpr char kAddressBookPath[] = "v1/friend/address-book-list";
// Value of the type column for the conversation list's row, through which the tests seed and read
// the cache directly.
constexpr char kListKey[] = "getConversationList";

// Builds a successful answer with count conversations. conversations("h1", 2) is a full list,
// while conversations("h1", 0) is the short form that means unchanged.
ConversationListResponse conversations(const std::string& hash, int count) {
  ConversationListResponse r;
  r.mutable_header()->set_code(proto::CS_SUCCESS);
  // An empty hash leaves the field unset, which is how the tests build an answer that brings no
  // hash.
  if (!hash.empty()) r.set_hash(hash);
  for (int i = 0; i < count; ++i) {
    auto* item = r.add_conversations();
    item->set_chatid("chat-" + std::to_string(i));
    item->set_chattype(proto::CT_P2P);
    item->set_conversationname("会话 " + std::to_string(i));
  }
  return r;
}

// Builds a successful address book in which each group holds one friend, so list_size() equals
// groups. Unlike conversations(), it sets the hash even when it is empty.
AddressBookResponse addressBook(const std::string& hash, int groups) {
  AddressBookResponse r;
  r.mutable_header()->set_code(proto::CS_SUCCESS);
  r.set_hash(hash);
  for (int i = 0; i < groups; ++i) {
    auto* item = r.add_list();
    item->set_title("好友");
    item->set_chattype(proto::CT_P2P);
    item->add_list()->set_id("u" + std::to_string(i));
  }
  return r;
}

// The body of a request that carries the hash and nothing else.
template <class Request>
std::string onlyHash(const std::string& hash) {
  Request r;
  r.set_hash(hash);
  return r.SerializeAsString();
}

// Adds helpers for whole cache rounds. A test usually serves an answer, calls fetchList, then
// looks at both what was sent and what is in the table.
class ResponseCacheTest : public CacheTest {
 protected:
  // One complete round: read the stored row, send its hash, then store the new answer or fall back
  // to the stored one.
  ConversationListResponse fetchList() {
    return blockOn(core::fetchCached(core::kConversationListCache));
  }
  // A later call for the same path takes the place of the earlier one, so a test can change the
  // answer between rounds.
  void serve(const std::string& path, const std::string& bytes) {
    service_->onBytes("POST", path, bytes);
  }
  // Bodies of the requests to `path`, then forgotten.
  std::vector<std::string> sent(const std::string& path) {
    std::vector<std::string> bodies;
    for (const auto& r : service_->requestsTo(path)) bodies.push_back(r.body);
    // This forgets requests to other paths too, so a test that checks two paths must take the
    // bodies it needs before the first call clears them.
    service_->clearRequests();
    return bodies;
  }
  // Stores `answer` as the cached conversation list through a first round.
  void storeList(const ConversationListResponse& answer) {
    serve(kListPath, answer.SerializeAsString());
    fetchList();
    // Drops the request made while storing, so a test sees just the requests of its own rounds.
    service_->clearRequests();
  }
};

using Bytes = std::vector<std::string>;

TEST_F(ResponseCacheTest, FirstRoundStoresOneRowPerKeyAndTheNextSendsItsHash) {
  const auto list1 = conversations("h1", 2);
  const auto book1 = addressBook("b1", 3);
  serve(kListPath, list1.SerializeAsString());
  serve(kAddressBookPath, book1.SerializeAsString());

  EXPECT_EQ(fetchList().SerializeAsString(), list1.SerializeAsString());
  auto book = blockOn(core::fetchCached(core::kAddressBookCache));
  EXPECT_EQ(book.SerializeAsString(), book1.SerializeAsString());
  // Nothing is stored yet, so the first request carries an empty hash.
  EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("")});
  EXPECT_EQ(count("SELECT count(*) FROM cache_hash"), 2);
  ASSERT_EQ(rows(kListKey).size(), 1u);
  // The row holds the whole serialized answer, hash included; the next round gets the hash it
  // sends by parsing this row.
  EXPECT_EQ(rows(kListKey)[0].data, list1.SerializeAsString());
  ASSERT_EQ(rows("addressBookListApi").size(), 1u);
  EXPECT_EQ(rows("addressBookListApi")[0].data, book1.SerializeAsString());

  // The next rounds send the stored hashes; a changed list replaces the row.
  const auto list2 = conversations("h2", 3);
  serve(kListPath, list2.SerializeAsString());
  EXPECT_EQ(fetchList().SerializeAsString(), list2.SerializeAsString());
  blockOn(core::fetchCached(core::kAddressBookCache));
  // The request carries h1, the hash stored before this round, although the answer to it brings
  // h2. h2 would be sent in the round after.
  EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("h1")});
  ASSERT_EQ(rows(kListKey).size(), 1u);
  EXPECT_EQ(rows(kListKey)[0].data, list2.SerializeAsString());
  // Still two rows, one for each key: the changed list replaced its row, and the address book
  // round added none.
  EXPECT_EQ(count("SELECT count(*) FROM cache_hash"), 2);
}

TEST_F(ResponseCacheTest, TheAddressBookSendsItsStoredHash) {
  serve(kAddressBookPath, addressBook("b1", 1).SerializeAsString());
  blockOn(core::fetchCached(core::kAddressBookCache));
  // The same hash with no groups is the service's way of saying that nothing changed, so the
  // caller must get the one stored group and not an empty book.
  serve(kAddressBookPath, addressBook("b1", 0).SerializeAsString());
  auto book = blockOn(core::fetchCached(core::kAddressBookCache));
  EXPECT_EQ(book.list_size(), 1) << "unchanged: the stored book";
  // Both rounds are checked together: the first sends no hash, the second the b1 it stored.
  EXPECT_EQ(sent(kAddressBookPath), (Bytes{onlyHash<proto::AddressBookRequest>(""),
                                           onlyHash<proto::AddressBookRequest>("b1")}));
}

// An empty list is ambiguous: it may mean unchanged, or that the user has no conversations left.
// The hash decides: absent or equal to the stored h1 keeps the stored list, while h9 makes the
// empty list the new answer.
TEST_F(ResponseCacheTest, AnEmptyListIsUnchangedUnlessItBringsANewHash) {
  const auto stored = conversations("h1", 2);
  struct Case {
    const char* name;
    ConversationListResponse answer;
    bool emptyListReturned;
  };
  const std::vector<Case> cases = {
      {"no hash", conversations("", 0), false},
      {"the same hash", conversations("h1", 0), false},
      {"a new hash", conversations("h9", 0), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts h1 back before each case, so no case depends on what the one before it left in the
    // table.
    blockOn(db().cacheStore(kListKey, stored.SerializeAsString()));
    // Counting starts after the row has been seeded, so the seed itself is not counted as a write
    // of the round.
    countWrites();
    serve(kListPath, c.answer.SerializeAsString());

    auto got = fetchList();
    EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("h1")});
    ASSERT_EQ(rows(kListKey).size(), 1u);
    if (c.emptyListReturned) {
      EXPECT_EQ(got.SerializeAsString(), c.answer.SerializeAsString());
      EXPECT_EQ(rows(kListKey)[0].data, c.answer.SerializeAsString());
      EXPECT_EQ(writes(), 1);
      // From now on the empty list is what is stored, and its hash is what is sent.
      serve(kListPath, conversations("h9", 0).SerializeAsString());
      EXPECT_EQ(fetchList().conversations_size(), 0);
      EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("h9")});
    } else {
      EXPECT_EQ(got.SerializeAsString(), stored.SerializeAsString());
      EXPECT_EQ(rows(kListKey)[0].data, stored.SerializeAsString());
      // An unchanged answer must not rewrite the row, even with identical bytes.
      EXPECT_EQ(writes(), 0);
    }
  }
}

TEST_F(ResponseCacheTest, AFailedRequestReturnsTheStoredAnswer) {
  // An address nobody listens on any more.
  std::string deadBase;
  {
    // The service lives just for this block. Its address is kept and the service is then gone, so
    // connecting there fails.
    standin::StandinService gone;
    deadBase = gone.baseUrl();
  }
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // The order matters: the last case points the client at the dead address and nothing points it
  // back, so a case added after it would never reach the service.
  const std::vector<Case> cases = {
      {"server error",
       [this] {
         service_->on("POST", kListPath, [](const standin::RecordedRequest&) {
           return standin::Reply{500, "text/plain", "oops"};
         });
       }},
      {"bytes that do not parse", [this] { serve(kListPath, std::string("\xff\xff\xff", 3)); }},
      {"no server",
       [deadBase] {
         // Changing the settings is not enough; reloadBases makes the client take up the new
         // address.
         core::Settings s = core::settings();
         s.chatApiBase = deadBase;
         core::setSettings(s);
         core::ApiClient::instance().reloadBases();
       }},
  };
  const auto stored = conversations("h1", 2);
  storeList(stored);
  // Started once, before the loop, so the check for zero writes after it covers all the failures
  // together.
  countWrites();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(fetchList().SerializeAsString(), stored.SerializeAsString());
    ASSERT_EQ(rows(kListKey).size(), 1u);
    EXPECT_EQ(rows(kListKey)[0].data, stored.SerializeAsString());
  }
  EXPECT_EQ(writes(), 0);

  // With nothing stored a failure gives the empty answer.
  blockOn(db().cacheClear());
  // Zero bytes means that no field is set, not even the header, which tells this default answer
  // apart from a successful but empty list. The client still points at the dead address here, so
  // the request fails.
  EXPECT_EQ(fetchList().ByteSizeLong(), 0u);
}

// fetchCachedFirst hands the stored answer to the callback, then makes the request, and returns
// the final answer with a flag. The flag is true when that answer is the stored one, be it because
// nothing changed or because the request failed.
TEST_F(ResponseCacheTest, TheStoredAnswerComesBeforeTheRequestAndTheRoundSaysWhereItEnded) {
  const auto stored = conversations("h1", 2);
  const auto fresh = conversations("h2", 3);
  struct Case {
    const char* name;
    standin::Reply reply;
    bool endsStored;
  };
  const std::vector<Case> cases = {
      {"a changed list", {200, "application/x-protobuf", fresh.SerializeAsString()}, false},
      {"unchanged",
       {200, "application/x-protobuf", conversations("h1", 0).SerializeAsString()},
       true},
      {"server error", {500, "text/plain", "oops"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    blockOn(db().cacheStore(kListKey, stored.SerializeAsString()));
    // The cases are const, so the delay is set on a copy, which the handler then captures by
    // value.
    standin::Reply reply = c.reply;
    reply.delay = std::chrono::milliseconds(50);
    service_->on("POST", kListPath, [reply](const standin::RecordedRequest&) { return reply; });
    service_->clearRequests();

    std::vector<std::string> handed;
    // Starts at a value the test does not expect, so a callback that never runs cannot pass for
    // one that saw zero requests.
    std::size_t requestsWhenHanded = 99;
    auto round = blockOn(core::fetchCachedFirst(
        core::kConversationListCache, [&](const ConversationListResponse& r) {
          handed.push_back(r.SerializeAsString());
          // Counted inside the callback, because after blockOn returns the request has been made
          // and the order can no longer be seen.
          requestsWhenHanded = service_->requestsTo(kListPath).size();
        }));
    EXPECT_EQ(handed, Bytes{stored.SerializeAsString()});
    EXPECT_EQ(requestsWhenHanded, 0u) << "handed over before the request went out";
    EXPECT_EQ(round.stored, c.endsStored);
    EXPECT_EQ(round.response.SerializeAsString(),
              (c.endsStored ? stored : fresh).SerializeAsString());
  }

  // Nothing stored: nothing handed over, and a failure ends in the (empty) stored answer.
  blockOn(db().cacheClear());
  int calls = 0;
  // The handler from the last case is still in place, so this request gets the 500 reply. With no
  // stored row the round still reports stored as true, with an empty response.
  auto round = blockOn(core::fetchCachedFirst(core::kConversationListCache,
                                              [&](const ConversationListResponse&) { ++calls; }));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(round.stored);
  EXPECT_EQ(round.response.ByteSizeLong(), 0u);
}

TEST_F(ResponseCacheTest, ABrokenCacheNeverHoldsBackTheList) {
  const auto fresh = conversations("h2", 2);
  serve(kListPath, fresh.SerializeAsString());

  // A stored row that does not parse: nothing cached, and the answer replaces that row.
  blockOn(db().cacheInsert(kListKey, std::string("\xff\xff\xff", 3)));
  testsupport::LogCapture log;
  const std::string got = fetchList().SerializeAsString();
  // Copied out before the checks, so the text that is searched covers just the one fetch.
  const std::string printed = log.text();
  EXPECT_EQ(got, fresh.SerializeAsString());
  EXPECT_NE(printed.find("cacheQuery Error getConversationList"), std::string::npos) << printed;
  // One row means the broken one was replaced and no second row was added beside it.
  ASSERT_EQ(rows(kListKey).size(), 1u);
  EXPECT_EQ(rows(kListKey)[0].data, fresh.SerializeAsString());
  EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("")});

  // A read that fails: the request still goes out with an empty hash.
  sql("DROP TABLE cache_hash");
  EXPECT_EQ(fetchList().SerializeAsString(), fresh.SerializeAsString());
  EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("")});

  // No database at all: a plain request.
  blockOn(db().close());
  EXPECT_EQ(fetchList().SerializeAsString(), fresh.SerializeAsString());
  EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("")});
}

// Signing out must remove the rows of both endpoints, or the next account would send the old
// hashes and could be shown the old lists.
TEST_F(ResponseCacheTest, SignOutEmptiesTheCache) {
  storeList(conversations("h1", 2));
  serve(kAddressBookPath, addressBook("b1", 1).SerializeAsString());
  blockOn(core::fetchCached(core::kAddressBookCache));
  ASSERT_EQ(count("SELECT count(*) FROM cache_hash"), 2);

  core::clearLoginState();
  EXPECT_EQ(count("SELECT count(*) FROM cache_hash"), 0);

  // The next account's first round sends no hash, and its empty list is not the old one.
  serve(kListPath, conversations("", 0).SerializeAsString());
  // An empty list without a hash normally means unchanged and would bring back the stored list.
  // With the table emptied there is nothing to bring back.
  EXPECT_EQ(fetchList().conversations_size(), 0);
  EXPECT_EQ(sent(kListPath), Bytes{onlyHash<proto::ConversationListRequest>("")});
  // The table keeps its format.
  EXPECT_GT(blockOn(db().cacheInsert(kListKey, "x")), 0);
}

// The row is read before the request and the session ends before the answer arrives. The round
// must notice this and neither write the new answer nor return the old account's stored one.
TEST_F(ResponseCacheTest, AnAnswerInFlightAtSignOutIsNotStored) {
  const auto stored = conversations("h1", 2);
  struct Case {
    const char* name;
    ConversationListResponse answer;
    bool tokenSet;  // the answer itself ends the session through the client's hook
    ConversationListResponse returned;
  };
  // Carries a new hash and three conversations, so it would count as a changed list if the session
  // had not ended.
  ConversationListResponse notLogin = conversations("h2", 3);
  notLogin.mutable_header()->set_code(proto::CS_NOT_LOGIN);
  const std::vector<Case> cases = {
      {"a changed list", conversations("h2", 3), false, conversations("h2", 3)},
      // The stored answer belongs to the account that signed out: not returned either.
      {"unchanged", conversations("h1", 0), false, ConversationListResponse()},
      {"the server ends the session", notLogin, true, notLogin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sign-out in each case empties the table, so the row is stored again for the next one.
    blockOn(db().cacheStore(kListKey, stored.SerializeAsString()));
    // The last case needs a session for the client's hook to end.
    if (c.tokenSet) core::saveSessionToken("tok");
    const std::string bytes = c.answer.SerializeAsString();
    const bool signOutHere = !c.tokenSet;
    // Runs while the client is waiting for the reply, so the sign-out falls between the request
    // and its answer.
    service_->on("POST", kListPath, [bytes, signOutHere](const standin::RecordedRequest&) {
      if (signOutHere)
        core::clearLoginState();  // the user signs out while the answer is on its way
      return standin::Reply{200, "application/x-protobuf", bytes};
    });
    EXPECT_EQ(fetchList().SerializeAsString(), c.returned.SerializeAsString());
    // Covers both ways to go wrong: the old row surviving the sign-out, and the late answer being
    // written after it.
    EXPECT_TRUE(rows(kListKey).empty());
  }
}

}  // namespace
