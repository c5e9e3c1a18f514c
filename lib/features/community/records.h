// The records of the community answers: a post (or draft), a comment (or reply), a board
// and a blocked author. Each is the decoded JSON map the service sent, immutable and shared
// by pointer, so a list of 10,000 posts copies none of them. Reads are tolerant: a missing
// key, or one of another type than expected, gives the accessor's default and never
// throws. An update after an action returns a new record; the old one is left as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace community {

class CommunityRecord {
 public:
  // A non-object gives an empty record.
  CommunityRecord();
  explicit CommunityRecord(nlohmann::json map);

  const nlohmann::json& map() const { return *map_; }
  bool has(const char* key) const;

  // The integer at `key` (an integral JSON number), else `fallback`.
  std::int64_t intAt(const char* key, std::int64_t fallback = 0) const;
  // The text at `key`, else `fallback`.
  std::string textAt(const char* key, const std::string& fallback = {}) const;
  // An integer given as a number or as a decimal text ("12"); else `fallback`.
  std::int64_t countAt(const char* key, std::int64_t fallback = 0) const;
  // A flag given as 1 or as the text "1".
  bool flagAt(const char* key) const;
  // The object at `key`, else an empty object; the list at `key`, else an empty list.
  const nlohmann::json& objectAt(const char* key) const;
  const nlohmann::json& listAt(const char* key) const;

 protected:
  // A copy of the map with `key` set, for the updates of the subclasses.
  nlohmann::json with(const char* key, nlohmann::json value) const;

 private:
  std::shared_ptr<const nlohmann::json> map_;
};

class CommunityBoard : public CommunityRecord {
 public:
  using CommunityRecord::CommunityRecord;
  std::int64_t id() const { return intAt("id"); }
  std::string name() const { return textAt("name"); }
  std::string avatar() const { return textAt("avatar"); }
  std::string desc() const { return textAt("desc"); }
  std::string createBy() const { return textAt("createBy"); }
  std::int64_t memberNum() const { return intAt("memberNum"); }
  // A number or a numeric text; anything else counts as 0.
  std::int64_t postNum() const { return countAt("postNum"); }
  std::int64_t groupNum() const { return intAt("groupNum"); }
  bool isFollowed() const { return flagAt("isFollowed"); }
  std::int64_t lastActive() const { return intAt("lastActive"); }
  std::int64_t needCoin() const { return intAt("needCoin"); }
  std::int64_t visibleRange() const { return intAt("visibleRange"); }
  std::int64_t publishAuthority() const { return intAt("publishAuthority"); }
  // The viewer's level: above 0 administers, 100 owns.
  std::int64_t isAdmin() const { return intAt("isAdmin"); }
};

class CommunityPost : public CommunityRecord {
 public:
  using CommunityRecord::CommunityRecord;
  std::int64_t id() const { return intAt("id"); }
  std::int64_t baId() const { return intAt("baId"); }
  std::string title() const { return textAt("title"); }
  // The title on one line: every line break becomes a blank.
  std::string oneLineTitle() const;
  std::string content() const { return textAt("content"); }
  std::int64_t contentType() const { return intAt("contentType"); }
  std::string senderId() const { return textAt("senderId"); }
  std::string senderNickname() const { return textAt("senderNickname"); }
  std::string senderAvatar() const { return textAt("senderAvatar"); }
  bool isVip() const { return flagAt("isVip"); }
  std::int64_t createTime() const { return intAt("createTime"); }
  std::string createTimeText() const { return textAt("createTimeText"); }
  std::int64_t likeNum() const { return intAt("likeNum"); }
  bool isLiked() const { return flagAt("isLiked"); }
  std::int64_t collectNum() const { return intAt("collectNum"); }
  bool isCollected() const { return flagAt("isCollected"); }
  std::int64_t amountNum() const { return intAt("amountNum"); }
  bool isReward() const { return flagAt("isReward"); }
  bool isSticky() const { return intAt("isSticky") != 0; }
  std::int64_t commentNum() const { return intAt("commentNum"); }
  CommunityBoard ba() const { return CommunityBoard(objectAt("ba")); }
  // The source group (null or missing: an empty map, whose id reads 0).
  const nlohmann::json& group() const { return objectAt("group"); }
  std::int64_t groupRecordId() const;

  // Updates after an answer with code 1.
  CommunityPost withLikeToggled() const;
  CommunityPost withCollectToggled() const;
  CommunityPost withReward(std::int64_t amount) const;
};

class CommunityComment : public CommunityRecord {
 public:
  using CommunityRecord::CommunityRecord;
  std::int64_t id() const { return intAt("id"); }
  std::int64_t postId() const { return intAt("postId"); }
  std::string content() const { return textAt("content"); }
  std::string senderId() const { return textAt("senderId"); }
  std::string senderNickname() const { return textAt("senderNickname"); }
  std::string senderAvatar() const { return textAt("senderAvatar"); }
  bool isVip() const { return flagAt("isVip"); }
  std::int64_t createTime() const { return intAt("createTime"); }
  std::int64_t likeNum() const { return intAt("likeNum"); }
  // Liked when its text form is "1": the service sends 1 or "1".
  bool isLiked() const { return flagAt("isLiked"); }
  std::int64_t amountNum() const { return intAt("amountNum"); }
  bool isReward() const { return flagAt("isReward"); }
  std::int64_t repliesNum() const { return intAt("repliesNum"); }
  std::vector<CommunityComment> replies() const;

  CommunityComment withLikeToggled() const;
  CommunityComment withReward(std::int64_t amount) const;
  CommunityComment withReplyAdded() const;
};

class CommunityBlockedAuthor : public CommunityRecord {
 public:
  using CommunityRecord::CommunityRecord;
  // Sent back unchanged as authorId to unblock.
  std::string userId() const { return textAt("user_id"); }
  std::string nickname() const { return textAt("nickname"); }
  std::string avatarUrl() const { return textAt("avatar_url"); }
};

// The records of a list member of an answer's data (missing or not a list: none; entries
// that are not maps are skipped). The entries are moved out of `list`.
template <class R>
std::vector<R> recordsOf(nlohmann::json list) {
  std::vector<R> out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (auto& item : list) {
    if (item.is_object()) out.emplace_back(std::move(item));
  }
  return out;
}

}  // namespace community
