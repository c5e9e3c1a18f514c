// What the contacts list holds, without widgets: the four sections (applications, friends,
// groups, bots), the copy the list shows under the search text, the expanded section and
// the paging of the applications; the flattened lines of the list; and the texts of each
// kind of application. The page (contacts_page.h) drives it from the service's answers.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace proto {
class AddressBookResponse;
class FriendRequestItem;
class FriendRequestListResponse;
}  // namespace proto

namespace contacts {

inline constexpr char kApplicationsTitle[] = "申请/邀请";
inline constexpr char kFriendsSectionTitle[] = "好友";
inline constexpr char kGroupsSectionTitle[] = "我加入的群聊";
inline constexpr char kBotsSectionTitle[] = "机器人";
inline constexpr char kRowTypeFriend[] = "friend";
inline constexpr char kRowTypeInvite[] = "invite";
inline constexpr int kApplicationPageSize = 10;

struct ContactItem {
  std::string name;
  std::string avatarUrl;  // "" = the default avatar
  std::string id;
  bool unhandled = false;
  nlohmann::json raw = nlohmann::json::object();
  // Lower-case name and id, a NUL between them (one search per row), made at the first
  // filter.
  mutable std::optional<std::string> lowerSearchText;
  mutable std::size_t lowerNameSize = 0;
};

// Rows are shared between the loaded and the shown sections, so a change of a row (an
// answered application) shows in both.
using ContactItemRef = std::shared_ptr<ContactItem>;

struct ContactSection {
  std::string title;
  bool paged = false;
  std::vector<ContactItemRef> items;
  bool operator==(const ContactSection&) const = default;  // rows by identity
};

enum class ContactEntryKind { header, friend_, loadMore, noMore };

// One line of the list; `section` and `item` index into the shown sections.
struct ContactEntry {
  ContactEntryKind kind = ContactEntryKind::header;
  int sectionIndex = -1;  // the section's index for a header, -1 otherwise
  int section = -1;
  int item = -1;
};

// The raw map's integer (0 when absent or not a number) and text ("" likewise).
std::int64_t rawInt(const nlohmann::json& raw, const char* key);
std::string rawText(const nlohmann::json& raw, const char* key);

// The row of an application, or none for an item of no listed kind.
std::optional<ContactItem> applicationRow(const proto::FriendRequestItem& item);

// The texts of an application's kind, all "" for no listed kind.
struct ApplicationTexts {
  std::string subtitle;
  std::string heading;
  std::string content;
  std::string timeLabel;
};
ApplicationTexts applicationTexts(const nlohmann::json& raw);

// The small labels at a row's right, in order; `redDot` for an unanswered application.
struct RowLabels {
  bool redDot = false;
  std::vector<std::string> labels;
};
RowLabels rowLabels(const ContactItem& item);

// The context menu entry of a row: "删除好友", "退出群聊", "删除机器人" or "删除".
std::string deleteEntryText(const ContactItem& item);

class ContactsModel {
 public:
  ContactsModel();

  const std::vector<ContactSection>& sections() const { return sections_; }
  const std::vector<ContactSection>& shownSections() const { return shown_; }
  // Index into the shown sections, -1 when none is expanded (or the expanded one is not
  // shown under the search text).
  int expandedSection() const;
  const std::string& expandedTitle() const { return expandedTitle_; }
  const std::string& keyword() const { return keyword_; }

  std::int64_t unhandledTotal = 0;
  int applicationPage = 1;
  bool loadingMore = false;
  bool hasMore = true;

  // The address book's items into the sections of the same title; others keep their rows.
  void applyAddressBook(const proto::AddressBookResponse& answer);
  // A page of applications into "申请/邀请": appended, or replacing its rows (and then the
  // section badge takes the answer's count).
  void applyApplications(const proto::FriendRequestListResponse& answer, bool append);
  // The loaded sections as shown, under the search text.
  void publish();
  // Keeps the search text and shows the loaded sections under it. False when the shown
  // sections came out as they were (the same rows of the same sections).
  bool filterContacts(const std::string& keyword);
  // Expands the section at a shown index, or collapses it when it is the expanded one.
  // True when "申请/邀请" is now expanded (its first page is then loaded again).
  bool toggleSection(int index);

  // The application's rows become answered; the badge goes down by one for a row that was
  // still unanswered, never below 0. True when such a row was found.
  bool markApplicationHandled(std::int64_t requestId);
  // Sets a key of the raw map of every application row with that request id.
  void setApplicationField(std::int64_t requestId, const char* key, std::int64_t value);
  // The application row with that request id, or null.
  ContactItemRef findApplication(std::int64_t requestId) const;
  // Drops every row of that id, from the loaded and from the shown sections.
  void removeRowsWithId(const std::string& id);
  // Drops the application rows with that request id, likewise.
  void removeApplication(std::int64_t requestId);

  std::vector<ContactEntry> buildContactEntries() const;
  const ContactItem& itemOf(const ContactEntry& entry) const { return *refOf(entry); }
  const ContactItemRef& refOf(const ContactEntry& entry) const {
    return shown_[entry.section].items[entry.item];
  }

 private:
  std::vector<ContactSection> sections_;
  std::vector<ContactSection> shown_;
  std::string expandedTitle_;
  std::string keyword_;
  std::string lowerKeyword_;
  // The shown sections were filtered from the loaded ones as they are now (no answer came
  // in since), so a longer keyword may look at the shown rows only.
  bool shownCurrent_ = false;
};

}  // namespace contacts
