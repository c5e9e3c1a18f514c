#include "core/prefs/shared_store.h"

#include <string>
#include <utility>

namespace core {

Task<std::shared_ptr<Preferences>> awaitPreferencesStore() {
  if (auto store = preferencesStore()) co_return store;
  std::string path = Preferences::defaultPath();
  auto opened = Preferences::open(std::move(path));
  auto store = co_await std::move(opened);
  if (!preferencesStore()) setPreferencesStore(store);
  co_return preferencesStore();
}

}  // namespace core
