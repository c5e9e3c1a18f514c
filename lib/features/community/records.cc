/*
 * Reads loosely typed JSON maps without failing on missing or mistyped fields, and derives changed
 * copies of posts and comments. A record holds its map as shared and const, so a change goes
 * through with(), which copies the map and leaves the old record as it was. Each toggle or reward
 * writes a flag and its count together, and stepped keeps those counts from overflowing.
 */
#include "features/community/records.h"

#include <charconv>
#include <limits>
#include <utility>

namespace community {

namespace {

// Static, because objectAt returns a reference that has to stay valid after the call.
const nlohmann::json& emptyRecordObject() {
  static const nlohmann::json empty = nlohmann::json::object();
  return empty;
}

const nlohmann::json& emptyRecordList() {
  static const nlohmann::json empty = nlohmann::json::array();
  return empty;
}

// Anything but an object becomes an empty one, so the accessors can look keys up without checking
// the type, and map_ starts out non-null.
std::shared_ptr<const nlohmann::json> sharedRecordMap(nlohmann::json map) {
  if (!map.is_object()) map = nlohmann::json::object();
  return std::make_shared<const nlohmann::json>(std::move(map));
}

// count + step, held at the ends of the range: a count from the service may be any integer.
std::int64_t stepped(std::int64_t count, std::int64_t step) {
  std::int64_t out = 0;
  // The builtin reports overflow instead of running into undefined behaviour: the largest value
  // plus 1 stays the largest value.
  if (!__builtin_add_overflow(count, step, &out)) return out;
  return step > 0 ? std::numeric_limits<std::int64_t>::max()
                  : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

CommunityRecord::CommunityRecord() : map_(sharedRecordMap(nlohmann::json::object())) {}

CommunityRecord::CommunityRecord(nlohmann::json map) : map_(sharedRecordMap(std::move(map))) {}

bool CommunityRecord::has(const char* key) const { return map_->contains(key); }

// Strict about the type: the text "5" and the number 5.0 both give the fallback. countAt is the
// variant that also accepts digits in a text.
std::int64_t CommunityRecord::intAt(const char* key, std::int64_t fallback) const {
  auto it = map_->find(key);
  if (it == map_->end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return fallback;
}

std::string CommunityRecord::textAt(const char* key, const std::string& fallback) const {
  auto it = map_->find(key);
  if (it == map_->end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

std::int64_t CommunityRecord::countAt(const char* key, std::int64_t fallback) const {
  auto it = map_->find(key);
  if (it == map_->end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (!it->is_string()) return fallback;
  const std::string& text = it->get_ref<const std::string&>();
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text has to be a number: "12" gives 12, while "12a" stops early and "+12", " 12" or
  // a number too large for 64 bits is an error, all giving the fallback.
  if (error != std::errc() || at != end || text.empty()) return fallback;
  return value;
}

// Only the integer 1 and the text "1" count as set; 2, true and "true" read as false.
bool CommunityRecord::flagAt(const char* key) const {
  auto it = map_->find(key);
  if (it == map_->end()) return false;
  if (it->is_number_integer()) return it->get<std::int64_t>() == 1;
  if (it->is_string()) return it->get_ref<const std::string&>() == "1";
  return false;
}

// The result points into the shared map, so it is valid only while some record still holds that
// map.
const nlohmann::json& CommunityRecord::objectAt(const char* key) const {
  auto it = map_->find(key);
  if (it == map_->end() || !it->is_object()) return emptyRecordObject();
  return *it;
}

const nlohmann::json& CommunityRecord::listAt(const char* key) const {
  auto it = map_->find(key);
  if (it == map_->end() || !it->is_array()) return emptyRecordList();
  return *it;
}

// Copies the entire map for one key and returns plain JSON, which the caller wraps in its own
// record type again.
nlohmann::json CommunityRecord::with(const char* key, nlohmann::json value) const {
  nlohmann::json copy = *map_;
  copy[key] = std::move(value);
  return copy;
}

// Each break character becomes one space, so the length stays the same and "\r\n" leaves two
// spaces.
std::string CommunityPost::oneLineTitle() const {
  std::string title = this->title();
  for (char& c : title) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return title;
}

std::int64_t CommunityPost::groupRecordId() const { return CommunityRecord(group()).intAt("id"); }

// The old state decides both writes: a liked post with 5 likes becomes isLiked 0 and likeNum 4,
// and toggling again restores 1 and 5.
CommunityPost CommunityPost::withLikeToggled() const {
  const bool liked = isLiked();
  CommunityPost next(with("isLiked", liked ? 0 : 1));
  return CommunityPost(next.with("likeNum", stepped(likeNum(), liked ? -1 : 1)));
}

CommunityPost CommunityPost::withCollectToggled() const {
  const bool collected = isCollected();
  CommunityPost next(with("isCollected", collected ? 0 : 1));
  return CommunityPost(next.with("collectNum", stepped(collectNum(), collected ? -1 : 1)));
}

// Adds to the total instead of replacing it: amountNum 30 with a reward of 5 gives 35, and the
// flag stays 1 after further rewards.
CommunityPost CommunityPost::withReward(std::int64_t amount) const {
  CommunityPost next(with("isReward", 1));
  return CommunityPost(next.with("amountNum", stepped(amountNum(), amount)));
}

std::vector<CommunityComment> CommunityComment::replies() const {
  return recordsOf<CommunityComment>(listAt("replies"));
}

CommunityComment CommunityComment::withLikeToggled() const {
  const bool liked = isLiked();
  CommunityComment next(with("isLiked", liked ? 0 : 1));
  return CommunityComment(next.with("likeNum", stepped(likeNum(), liked ? -1 : 1)));
}

CommunityComment CommunityComment::withReward(std::int64_t amount) const {
  CommunityComment next(with("isReward", 1));
  return CommunityComment(next.with("amountNum", stepped(amountNum(), amount)));
}

// Raises the count alone; the replies list in the map is left as it is.
CommunityComment CommunityComment::withReplyAdded() const {
  return CommunityComment(with("repliesNum", stepped(repliesNum(), 1)));
}

}  // namespace community
