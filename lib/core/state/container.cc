#include "core/state/container.h"

#include <algorithm>
#include <vector>

namespace core {

Container::CreationGuard::CreationGuard(Container& c, const std::string& name)
    : c_(c), name_(name) {
  if (!c_.creating_.insert(name_).second) {
    throw std::logic_error("provider " + name_ + " needs itself to be made");
  }
}

Container::CreationGuard::~CreationGuard() { c_.creating_.erase(name_); }

Container::~Container() {
  // Disposing one holder may touch others; repeat until nothing is left.
  while (!entries_.empty()) {
    std::vector<Entry> all;
    for (auto& [name, entry] : entries_) all.push_back(std::move(entry));
    entries_.clear();
    std::sort(all.begin(), all.end(),
              [](const Entry& a, const Entry& b) { return a.order > b.order; });
    for (auto& entry : all) entry.holder->dispose();
  }
}

std::shared_ptr<HolderBase> Container::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.holder;
}

void Container::insert(const std::string& name, std::shared_ptr<HolderBase> holder) {
  entries_.insert_or_assign(name, Entry{std::move(holder), nextOrder_++});
}

void Container::discard(std::string_view name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return;
  // Forgotten before it is disposed, so its dispose step can already get a fresh one.
  std::shared_ptr<HolderBase> holder = std::move(it->second.holder);
  entries_.erase(it);
  holder->dispose();
}

std::vector<std::string> Container::heldNames() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_) {
    auto* family = dynamic_cast<const detail::FamilyBase*>(entry.holder.get());
    if (family && family->size() == 0) continue;
    names.push_back(name);
  }
  return names;  // the map keeps them sorted
}

void Container::discard(std::initializer_list<std::string_view> names) {
  for (auto name : names) discard(name);
}

}  // namespace core
