// ContactRemarksPage: the friend's private remarks beside the chat information page of a
// one-to-one chat (key remarkSetting): a remark name (it replaces the friend's name in the
// conversation list), a phone and any number of further key and value pairs. Filled once
// from the friend's ChatInfo; "保存" checks the lengths, sends them and, once accepted,
// closes the page, publishes the new remarks and renames the conversation. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace Gtk {
class Entry;
}

namespace core {
class Container;
}

namespace contacts {

inline constexpr char kSaveRemarksPath[] = "v1/user/save-user-remarks";
inline constexpr char kRemarkNameTooLong[] = "备注名过长";
inline constexpr char kRemarkPhoneTooLong[] = "手机号过长";
inline constexpr char kRemarkOthersTooLong[] = "其他信息过长";
inline constexpr char kRemarksSaved[] = "保存成功";
inline constexpr std::size_t kRemarkFieldMaxLength = 20;
inline constexpr std::size_t kRemarkOthersMaxLength = 200;

// POST v1/user/save-user-remarks {friendId, name, phone, others}: the answer body; a failed
// request is raised.
core::Task<std::string> saveUserRemarks(std::string friendId, std::string name,
                                        std::string phone, std::string others);

// True when the text decodes as JSON to an object or a list.
bool isJsonText(const std::string& text);

struct RemarkPair {
  std::string key;
  std::string value;
};
// The pairs of a stored other-remarks text; none unless it is a JSON list.
std::vector<RemarkPair> remarkPairsOf(const std::string& others);
// The JSON text of the pairs that have a key, in order.
std::string remarkOthersText(const std::vector<RemarkPair>& pairs);
// The first failing length check (in UTF-16 units), none when all pass.
std::optional<std::string> remarkCheckFailure(const std::string& name, const std::string& phone,
                                              const std::string& othersText);

class ContactRemarksPage : public Gtk::Box {
 public:
  ContactRemarksPage(core::Container& container, std::string chatId);

  Gtk::Entry& nameField() { return *name_; }
  Gtk::Entry& phoneField() { return *phone_; }
  const std::vector<RemarkPair>& pairs() const { return pairs_; }
  void addPair();
  void removePair(std::size_t index);
  void save();

 private:
  void rebuildPairs();
  core::Task<void> runSave();

  core::Container& container_;
  std::string chatId_;
  std::vector<RemarkPair> pairs_;
  Gtk::Entry* name_ = nullptr;
  Gtk::Entry* phone_ = nullptr;
  Gtk::Box pairRows_;
  bool saving_ = false;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Registers the page under the key remarkSetting. Called by installPages().
void installContactRemarks();

}  // namespace contacts
