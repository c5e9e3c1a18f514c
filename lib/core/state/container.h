// Container: owns the app's shared holders by name and makes each at its first use.
//
//   core::Container container;
//   container.get(selectTabProvider)->set(Tab::contact);
//   container.get(chatInfoProvider, chatId)->refresh();
//   container.discard({chatInfoProvider.name(), currentChatProvider.name()});  // session reset
//
// discard() disposes a holder (or a whole family, or one member of a family) and forgets
// it, so the next get() makes a fresh one in its initial state. Code that still holds the
// old shared_ptr keeps a disposed holder: it is memory-safe, stays silent and ignores
// writes. A holder's factory may get other holders; a cycle throws std::logic_error, as
// does getting a name with another holder type. heldNames() lists what is alive, so a check
// can tell which holders outlived a session reset. Destroying the container disposes all
// holders, newest first. Main loop only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/state/holder.h"
#include "core/state/provider.h"

namespace core {

namespace detail {

class FamilyBase : public HolderBase {
 public:
  virtual std::size_t size() const = 0;
};

template <class H, class K>
class FamilyHolder final : public FamilyBase {
 public:
  std::map<K, std::shared_ptr<H>> members;
  std::set<K> creating;

  std::size_t size() const override { return members.size(); }

 protected:
  void disposeImpl() override {
    auto taken = std::move(members);
    members.clear();
    for (auto& [key, member] : taken) member->dispose();
  }
};

}  // namespace detail

class Container {
 public:
  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  ~Container();

  template <class H>
  std::shared_ptr<H> get(const Provider<H>& provider) {
    static_assert(std::is_base_of_v<HolderBase, H>, "holders derive from HolderBase");
    if (auto existing = find(provider.name())) return checked<H>(existing, provider.name());
    CreationGuard guard(*this, provider.name());
    std::shared_ptr<H> created = provider.create(*this);
    if (!created) throw std::logic_error("provider " + provider.name() + " made no holder");
    insert(provider.name(), created);
    return created;
  }

  template <class H, class K>
  std::shared_ptr<H> get(const FamilyProvider<H, K>& provider, const std::type_identity_t<K>& key) {
    auto family = familyOf(provider);
    if (auto it = family->members.find(key); it != family->members.end()) return it->second;
    if (!family->creating.insert(key).second) {
      throw std::logic_error("provider " + provider.name() + " needs itself to be made");
    }
    std::shared_ptr<H> created;
    try {
      created = provider.create(*this, key);
    } catch (...) {
      family->creating.erase(key);
      throw;
    }
    family->creating.erase(key);
    if (!created) throw std::logic_error("provider " + provider.name() + " made no holder");
    // The family may have been discarded while the factory ran; use the current one.
    familyOf(provider)->members.emplace(key, created);
    return created;
  }

  // A holder, or a whole family, by name. Unknown names are ignored.
  void discard(std::string_view name);
  // Several, in the given order.
  void discard(std::initializer_list<std::string_view> names);
  template <class H>
  void discard(const Provider<H>& provider) {
    discard(std::string_view(provider.name()));
  }
  template <class H, class K>
  void discard(const FamilyProvider<H, K>& provider) {
    discard(std::string_view(provider.name()));
  }
  // One member of a family.
  template <class H, class K>
  void discard(const FamilyProvider<H, K>& provider, const std::type_identity_t<K>& key) {
    auto entry = find(provider.name());
    if (!entry) return;
    auto family = checked<detail::FamilyHolder<H, K>>(entry, provider.name());
    auto it = family->members.find(key);
    if (it == family->members.end()) return;
    std::shared_ptr<H> member = std::move(it->second);
    family->members.erase(it);
    member->dispose();
  }

  bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }

  // The names of the holders alive now, sorted; a family counts while it has a member.
  std::vector<std::string> heldNames() const;

 private:
  struct Entry {
    std::shared_ptr<HolderBase> holder;
    std::uint64_t order;
  };

  class CreationGuard {
   public:
    CreationGuard(Container& c, const std::string& name);
    ~CreationGuard();

   private:
    Container& c_;
    std::string name_;
  };

  std::shared_ptr<HolderBase> find(std::string_view name) const;
  void insert(const std::string& name, std::shared_ptr<HolderBase> holder);

  template <class H>
  static std::shared_ptr<H> checked(const std::shared_ptr<HolderBase>& holder,
                                    const std::string& name) {
    auto typed = std::dynamic_pointer_cast<H>(holder);
    if (!typed) throw std::logic_error("holder " + name + " has another type");
    return typed;
  }

  template <class H, class K>
  std::shared_ptr<detail::FamilyHolder<H, K>> familyOf(const FamilyProvider<H, K>& provider) {
    using Family = detail::FamilyHolder<H, K>;
    if (auto existing = find(provider.name())) return checked<Family>(existing, provider.name());
    auto family = makeHolder<Family>();
    insert(provider.name(), family);
    return family;
  }

  std::map<std::string, Entry, std::less<>> entries_;
  std::set<std::string, std::less<>> creating_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace core
