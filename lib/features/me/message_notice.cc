/*
 * Holds the three message-sound switches and keeps them in step with the preferences store. The
 * provider starts the load when it makes the notifier, and the store may open only later, so a
 * save can come before the load has finished. The saved_ flag and the kept store_ settle that case
 * in favour of the user's choice.
 */
#include "features/me/message_notice.h"

#include "core/prefs/preferences.h"
#include "core/prefs/shared_store.h"
#include "core/state/container.h"

namespace me {

namespace {

constexpr const char* kDisposeReason = "message notice disposed";
constexpr std::size_t kStoredEntries = 3;
constexpr const char* kOn = "1";
constexpr const char* kOff = "0";

}  // namespace

// {"1","0","1"} turns users and bots on; {"1","1"} is too short, so everything is off.
MessageNoticeSettings messageNoticeFromList(const std::vector<std::string>& stored) {
  if (stored.size() < kStoredEntries) return {};
  return {.userMessages = stored[0] == kOn,
          .groupMessages = stored[1] == kOn,
          .botMessages = stored[2] == kOn};
}

std::vector<std::string> messageNoticeToList(const MessageNoticeSettings& settings) {
  auto entry = [](bool on) { return std::string(on ? kOn : kOff); };
  return {entry(settings.userMessages), entry(settings.groupMessages), entry(settings.botMessages)};
}

MessageNoticeNotifier::MessageNoticeNotifier()
    : Notifier(MessageNoticeSettings{}, kDisposeReason) {}

core::Task<void> MessageNoticeNotifier::loadMessageNotice() {
  auto awaited = core::awaitPreferencesStore();
  store_ = co_await std::move(awaited);
  // Tested after the await because a save may have run while this was suspended. Reading the
  // stored list first would overwrite that newer choice.
  if (saved_) {
    // The user chose while the store was opening; keep the choice and store it now.
    store_->setStringList(kMsgNoticeKey, messageNoticeToList(state()));
    co_return;
  }
  if (!store_->containsKey(kMsgNoticeKey)) {
    setState(messageNoticeFromList({}));
    co_return;
  }
  std::optional<std::vector<std::string>> stored = store_->getStringList(kMsgNoticeKey);
  // The key exists but holds no list of texts, so the current state stays.
  if (!stored) co_return;
  setState(messageNoticeFromList(*stored));
}

void MessageNoticeNotifier::saveMessageNotice(MessageNoticeSettings settings) {
  saved_ = true;
  setState(settings);
  // With no store yet, nothing is written here; loadMessageNotice sees saved_ and writes the state
  // once the store opens.
  if (store_) store_->setStringList(kMsgNoticeKey, messageNoticeToList(settings));
}

const core::Provider<MessageNoticeNotifier> messageNoticeProvider{
    "messageNoticeProvider", [](core::Container&) {
      auto notifier = core::makeHolder<MessageNoticeNotifier>();
      // With the store already open this finishes before get() returns.
      notifier->startLoad();
      return notifier;
    }};

MessageNoticeSettings messageNotice(core::Container& container) {
  return container.get(messageNoticeProvider)->state();
}

}  // namespace me
