/*
 * Holds the rows of the contacts tab and works out which of them the list shows. sections_ has all
 * rows, shown_ the ones the keyword lets through, and both point to the same row objects, so a
 * flag changed on a row shows in both. Server answers change only sections_ and mark shown_ as out
 * of date; publish() or filterContacts() must follow to bring them into view.
 * buildContactEntries() then flattens shown_ into headers and the rows of the open section. The
 * remaining functions turn a row's raw JSON into names, labels and texts.
 */
#include "features/contacts/pages/contacts_model.h"

#include <algorithm>
#include <string_view>

#include "core/proto/conversation.pb.h"
#include "core/text/plain_text.h"

namespace contacts {

namespace {

// The type is tested too because a friend row has no requestId, which reads as 0 and would match a
// request numbered 0.
bool isApplicationOf(const ContactItemRef& item, std::int64_t requestId) {
  return rawText(item->raw, "type") == kRowTypeInvite &&
         rawInt(item->raw, "requestId") == requestId;
}

// `k` lower-case; `hasNul`: it holds a NUL, so a match could run from the name into the id.
bool contactMatches(const ContactItem& item, const std::string& k, bool hasNul) {
  // The search text is made on the first match and kept with the row. Name "Ann" and id "u7"
  // become "ann", a NUL, "u7", with lowerNameSize 3. The size is that of the lowered text, since
  // that is the text cut below.
  if (!item.lowerSearchText) {
    std::string text = core::lowerText(item.name);
    item.lowerNameSize = text.size();
    text.push_back('\0');
    text += core::lowerText(item.id);
    item.lowerSearchText = std::move(text);
  }
  const std::string_view text = *item.lowerSearchText;
  // The NUL keeps a keyword from matching across the border: "nu" does not match Ann/u7, as it
  // would in a plain "annu7".
  if (!hasNul) return text.find(k) != std::string_view::npos;
  // A keyword with a NUL could match the separator itself, so name and id are searched apart. The
  // + 1 steps over the separator and stays in range even when the id is empty.
  return text.substr(0, item.lowerNameSize).find(k) != std::string_view::npos ||
         text.substr(item.lowerNameSize + 1).find(k) != std::string_view::npos;
}

// A section that loses its last row stays in the list, so the indices of the others do not move.
template <class Pred>
void eraseContactRows(std::vector<ContactSection>& sections, Pred pred) {
  for (ContactSection& section : sections) {
    std::erase_if(section.items, pred);
  }
}

// The row shows `info` as it is: same id, texts and flags, and a raw map nobody changed.
bool sameAddressBookRow(const ContactItem& row, const proto::AddressBookInfo& info, int chatType) {
  if (row.id != info.id() || row.name != info.name() || row.avatarUrl != info.avatarurl()) {
    return false;
  }
  const nlohmann::json& raw = row.raw;
  // Seven is the number of keys applyAddressBook() writes. A row given a further key no longer
  // counts as unchanged; if a key is added there, this count and the comparison must follow, or no
  // row would be kept.
  return raw.is_object() && raw.size() == 7 && rawText(raw, "type") == kRowTypeFriend &&
         rawText(raw, "id") == info.id() && rawText(raw, "name") == info.name() &&
         rawText(raw, "avatarUrl") == info.avatarurl() && rawInt(raw, "isMine") == info.ismine() &&
         rawInt(raw, "isVip") == info.isvip() && rawInt(raw, "chatType") == chatType;
}

}  // namespace

// Absent keys, strings and booleans read as 0 and 2.9 reads as 2. Callers cannot tell 0 from
// missing: a row without "agree" looks like one not answered yet.
std::int64_t rawInt(const nlohmann::json& raw, const char* key) {
  if (!raw.is_object()) return 0;
  auto it = raw.find(key);
  if (it == raw.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<std::int64_t>()
                                 : static_cast<std::int64_t>(it->get<double>());
}

std::string rawText(const nlohmann::json& raw, const char* key) {
  if (!raw.is_object()) return {};
  auto it = raw.find(key);
  return it != raw.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The order of the tests matters. With typ 2 and chatType 1 the row shows the group, though
// chatType 1 alone would show the sender; typ 3 counts only when chatType is neither 1 nor 2. What
// fits no case, such as typ 1 with chatType 3, gives no row.
std::optional<ContactItem> applicationRow(const proto::FriendRequestItem& r) {
  ContactItem item;
  const int chatType = static_cast<int>(r.chattype());
  if (r.typ() == 2 || chatType == 2) {
    item.name = r.groupname();
    item.avatarUrl = r.groupavatarurl();
  } else if (chatType == 1) {
    item.name = r.sendernickname();
    item.avatarUrl = r.senderavatarurl();
  } else if (r.typ() == 3) {
    item.name = r.groupname();
    item.avatarUrl = r.groupavatarurl();
  } else {
    return std::nullopt;
  }
  item.id = r.chatid();
  // Looks at agree alone; an ignored request is still unhandled here, and rowLabels() leaves out
  // its dot.
  item.unhandled = r.agree() == 0;
  item.raw = {{"recvNickname", r.recvnickname()},
              {"recvAvatarUrl", r.recvavatarurl()},
              {"senderNickname", r.sendernickname()},
              {"senderAvatarUrl", r.senderavatarurl()},
              {"groupName", r.groupname()},
              {"groupAvatarUrl", r.groupavatarurl()},
              {"senderId", r.senderid()},
              {"userId", r.userid()},
              {"chatType", chatType},
              {"typ", r.typ()},
              {"chatId", r.chatid()},
              {"recvId", r.recvid()},
              {"agree", r.agree()},
              {"agreeTime", r.agreetime()},
              {"agreeReason", r.agreereason()},
              {"createTime", r.createtime()},
              {"createTimeText", r.createtimetext()},
              {"requestId", r.requestid()},
              {"botName", r.botname()},
              {"botAvatarUrl", r.botavatarurl()},
              {"ignore", r.ignore()},
              {"operatorNickname", r.operatornickname()},
              {"remark", r.remark()},
              {"isVip", r.isvip()},
              {"type", kRowTypeInvite}};
  return item;
}

// Group "G" with chatId "77", typ 2 and chatType 3 gives "G（ID：77）" as the third text. Typ 3
// applies whatever the chatType and puts the group second instead. Other combinations give empty
// texts.
ApplicationTexts applicationTexts(const nlohmann::json& raw) {
  const std::int64_t typ = rawInt(raw, "typ");
  const std::int64_t chatType = rawInt(raw, "chatType");
  const std::string group = rawText(raw, "groupName");
  if (typ == 1 && chatType == 1)
    return {"申请添加您为好友", "好友申请", "申请加你为好友", "申请时间"};
  if (typ == 1 && chatType == 2) return {"申请加入群聊", "申请加入", group, "申请时间"};
  if (typ == 2 && chatType == 1) return {"邀你加入群聊", "邀你加入", group, "邀请时间"};
  if (typ == 2 && chatType == 3) {
    return {"邀请你创建的机器人加入群聊", "邀请你创建的机器人加入",
            group + "（ID：" + rawText(raw, "chatId") + "）", "邀请时间"};
  }
  if (typ == 3) return {"群聊已解散", group, "已解散", "解散时间"};
  return {};
}

RowLabels rowLabels(const ContactItem& item) {
  const nlohmann::json& raw = item.raw;
  RowLabels out;
  const std::int64_t agree = rawInt(raw, "agree");
  const std::int64_t ignore = rawInt(raw, "ignore");
  // Both agree and item.unhandled are needed: markApplicationHandled() clears only the flag, so
  // the dot goes even while raw still says 0.
  out.redDot =
      rawText(raw, "type") == kRowTypeInvite && agree == 0 && ignore == 0 && item.unhandled;
  // An answer outranks ignoring: agree 0 with ignore 1 reads "已忽略", agree 1 with ignore 1 only
  // "已通过".
  if (agree == 0 && ignore == 1) out.labels.emplace_back("已忽略");
  switch (agree) {
    case 1:
      out.labels.emplace_back("已通过");
      break;
    case 2:
      out.labels.emplace_back("已拒绝");
      break;
    case 3:
      out.labels.emplace_back("已过期");
      break;
    case 4:
      out.labels.emplace_back("已解散");
      break;
    default:
      break;
  }
  // Application rows are built without isMine and address book rows without agree, so the two
  // switches do not both add a label to a row as built here.
  switch (rawInt(raw, "isMine")) {
    case 1:
      out.labels.emplace_back("创建者");
      break;
    case 100:
      out.labels.emplace_back("群主");
      break;
    case 2:
      out.labels.emplace_back("管理员");
      break;
    default:
      break;
  }
  return out;
}

std::string deleteEntryText(const ContactItem& item) {
  // Must come before the switch: an application also has a chatType, and 1 would offer to delete a
  // friend.
  if (rawText(item.raw, "type") == kRowTypeInvite) return "删除";
  switch (rawInt(item.raw, "chatType")) {
    case 1:
      return "删除好友";
    case 2:
      return "退出群聊";
    case 3:
      return "删除机器人";
    default:
      return "删除";
  }
}

ContactsModel::ContactsModel() {
  // The applications must stay first, as the application functions reach them through
  // sections_.front(). They are also the one paged section, which the filter passes whole.
  sections_ = {{kApplicationsTitle, true, {}},
               {kFriendsSectionTitle, false, {}},
               {kGroupsSectionTitle, false, {}},
               {kBotsSectionTitle, false, {}}};
}

// The open section is remembered by title because filtering moves the indices: when the friends
// have no match, the groups go from 2 to 1. If the open section itself is filtered out the result
// is -1, and it opens again once it is back.
int ContactsModel::expandedSection() const {
  if (expandedTitle_.empty()) return -1;
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i].title == expandedTitle_) return static_cast<int>(i);
  }
  return -1;
}

// A section whose title is not in the answer keeps its rows.
void ContactsModel::applyAddressBook(const proto::AddressBookResponse& answer) {
  shownCurrent_ = false;
  for (const proto::AddressBookItem& bookItem : answer.list()) {
    ContactSection* target = nullptr;
    for (ContactSection& section : sections_) {
      if (section.title == bookItem.title()) target = &section;
    }
    // A reload mostly brings the same book back in the same order: a row whose fields did
    // not change is kept (with its lower-case texts), not made again for 12,000 rows.
    const std::vector<ContactItemRef> empty;
    const std::vector<ContactItemRef>& before = target ? target->items : empty;
    std::vector<ContactItemRef> rows;
    rows.reserve(static_cast<std::size_t>(bookItem.list_size()));
    const int chatType = static_cast<int>(bookItem.chattype());
    for (const proto::AddressBookInfo& info : bookItem.list()) {
      const std::size_t at = rows.size();
      // Rows are compared by position. Old A, B, C against new A, X, C keeps A and C; a new row in
      // front shifts the rest, so they are made again.
      if (at < before.size() && sameAddressBookRow(*before[at], info, chatType)) {
        rows.push_back(before[at]);
        continue;
      }
      // A changed row is a new object; editing the old one would alter the row shown_ may still
      // hold.
      auto row = std::make_shared<ContactItem>();
      row->name = info.name();
      row->avatarUrl = info.avatarurl();
      row->id = info.id();
      // Filled key by key: a braced list copies every value once more (12,000 rows).
      nlohmann::json& raw = row->raw;
      raw["id"] = info.id();
      raw["name"] = info.name();
      raw["avatarUrl"] = info.avatarurl();
      raw["isMine"] = info.ismine();
      raw["isVip"] = info.isvip();
      raw["type"] = kRowTypeFriend;
      raw["chatType"] = chatType;
      rows.push_back(std::move(row));
    }
    // The rows go to every section of that title (the last one takes them).
    for (ContactSection& section : sections_) {
      // Copied before the move below, which leaves `rows` empty.
      if (section.title == bookItem.title() && &section != target) section.items = rows;
    }
    if (target) target->items = std::move(rows);
  }
}

void ContactsModel::applyApplications(const proto::FriendRequestListResponse& answer, bool append) {
  shownCurrent_ = false;
  // Counted on the answer, not on the rows made from it, since a dropped request would make a full
  // page look like the last. If the last page is exactly full, one more load is offered, and its
  // empty answer ends it.
  hasMore = answer.friendrequests_size() >= kApplicationPageSize;
  // Later pages leave the total alone, so what markApplicationHandled() has counted down since the
  // first page stays.
  if (!append) unhandledTotal = answer.nothandletotal();
  std::vector<ContactItemRef> rows;
  for (const proto::FriendRequestItem& request : answer.friendrequests()) {
    if (auto row = applicationRow(request)) {
      rows.push_back(std::make_shared<ContactItem>(std::move(*row)));
    }
  }
  auto& items = sections_.front().items;
  if (!append) items.clear();
  items.insert(items.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
}

void ContactsModel::publish() { filterContacts(keyword_); }

bool ContactsModel::filterContacts(const std::string& keyword) {
  const std::string k = core::lowerText(keyword);
  // A keyword holding the last one matches a subset of its rows, and a section it left out
  // stays out: typing on looks at the rows still shown, not at all 12,000.
  const bool narrowing =
      shownCurrent_ && !lowerKeyword_.empty() && k.find(lowerKeyword_) != std::string::npos;
  // After "an", typing "ann" searches shown_; going back to "an" searches sections_ again. The
  // members below are set only after this choice: set earlier, the new keyword would be compared
  // with itself.
  const std::vector<ContactSection>& from = narrowing ? shown_ : sections_;
  keyword_ = keyword;
  lowerKeyword_ = k;
  shownCurrent_ = true;
  const bool hasNul = k.find('\0') != std::string::npos;
  std::vector<ContactSection> result;
  result.reserve(sections_.size());
  for (const ContactSection& section : from) {
    // An empty keyword also keeps sections without rows, so their headers stay visible.
    if (section.paged || keyword.empty()) {
      result.push_back(section);
      continue;
    }
    ContactSection copy{section.title, section.paged, {}};
    for (const ContactItemRef& item : section.items) {
      if (contactMatches(*item, k, hasNul)) copy.items.push_back(item);
    }
    if (!copy.items.empty()) result.push_back(std::move(copy));
  }
  // False tells the caller that the shown sections are the same as before and the list needs no
  // rebuild.
  if (result == shown_) return false;
  shown_ = std::move(result);
  return true;
}

// The index counts in shown_. At most one section is open, and opening one closes the other. True
// comes back only when the applications have just been opened, not when they are closed.
bool ContactsModel::toggleSection(int index) {
  if (index < 0 || index >= static_cast<int>(shown_.size())) return false;
  const std::string& title = shown_[index].title;
  expandedTitle_ = expandedTitle_ == title ? std::string() : title;
  return expandedTitle_ == kApplicationsTitle;
}

bool ContactsModel::markApplicationHandled(std::int64_t requestId) {
  bool wasUnhandled = false;
  for (const ContactItemRef& item : sections_.front().items) {
    // Goes on after a match, since appended pages are not checked for repeats. The total still
    // drops by one at most, and not below 0.
    if (!isApplicationOf(item, requestId)) continue;
    if (item->unhandled) wasUnhandled = true;
    item->unhandled = false;
  }
  if (wasUnhandled && unhandledTotal > 0) --unhandledTotal;
  return wasUnhandled;
}

void ContactsModel::setApplicationField(std::int64_t requestId, const char* key,
                                        std::int64_t value) {
  for (const ContactItemRef& item : sections_.front().items) {
    // Changes raw only, and adds the key if it is absent. Setting "agree" to 1 makes rowLabels()
    // give "已通过"; item->unhandled stays as it was.
    if (isApplicationOf(item, requestId)) item->raw[key] = value;
  }
}

// The result shares ownership, so the row stays valid for the caller even after it is removed from
// the model.
ContactItemRef ContactsModel::findApplication(std::int64_t requestId) const {
  for (const ContactItemRef& item : sections_.front().items) {
    if (isApplicationOf(item, requestId)) return item;
  }
  return nullptr;
}

// An application's id is its chatId, so its row goes too when that equals `id`. Taking the rows
// out of both lists keeps shown_ usable for narrowing without another publish().
void ContactsModel::removeRowsWithId(const std::string& id) {
  auto same = [&](const ContactItemRef& item) { return item->id == id; };
  eraseContactRows(sections_, same);
  eraseContactRows(shown_, same);
}

void ContactsModel::removeApplication(std::int64_t requestId) {
  auto same = [&](const ContactItemRef& item) { return isApplicationOf(item, requestId); };
  eraseContactRows(sections_, same);
  eraseContactRows(shown_, same);
}

// With the applications open, two rows in them and hasMore set, the four sections give seven
// entries: header 0, rows 0 and 1, loadMore, headers 1 to 3. The indices point into shown_, so the
// entries must be built again after it changes.
std::vector<ContactEntry> ContactsModel::buildContactEntries() const {
  std::vector<ContactEntry> entries;
  const int expanded = expandedSection();
  for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
    entries.push_back({ContactEntryKind::header, i, i, -1});
    if (i != expanded) continue;
    const ContactSection& section = shown_[i];
    for (int j = 0; j < static_cast<int>(section.items.size()); ++j) {
      entries.push_back({ContactEntryKind::friend_, -1, i, j});
    }
    // An open but empty applications section gets no closing line.
    if (section.paged && !section.items.empty()) {
      entries.push_back(
          {hasMore ? ContactEntryKind::loadMore : ContactEntryKind::noMore, -1, i, -1});
    }
  }
  return entries;
}

}  // namespace contacts
