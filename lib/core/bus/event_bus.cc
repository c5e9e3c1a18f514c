#include "core/bus/event_bus.h"

#include <exception>
#include <vector>

#include "core/async/main_context.h"
#include "core/log/log.h"

namespace core {

namespace detail {

class BusState final : public Disconnectable, public std::enable_shared_from_this<BusState> {
 public:
  struct Subscriber {
    std::uint64_t id;  // also the subscription's place in time, see deliver()
    std::optional<std::type_index> type;
    std::function<void(const BusRecord&)> fn;
    bool active = true;
  };

  Subscription add(std::optional<std::type_index> type, std::function<void(const BusRecord&)> fn) {
    const std::uint64_t id = ++clock_;
    subscribers_.push_back(std::make_unique<Subscriber>(Subscriber{id, type, std::move(fn)}));
    return Subscription(weak_from_this(), id);
  }

  void disconnect(std::uint64_t id) override {
    for (auto& s : subscribers_) {
      if (s->id == id) s->active = false;
    }
    compact();
  }

  void fire(BusRecord record) {
    // Subscribers with an id up to this mark existed when the record was fired.
    const std::uint64_t firedAt = clock_;
    postToMain([weak = weak_from_this(), record = std::move(record), firedAt] {
      if (auto self = weak.lock()) self->deliver(record, firedAt);
    });
  }

  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& s : subscribers_) n += s->active ? 1 : 0;
    return n;
  }

 private:
  void deliver(const BusRecord& record, std::uint64_t firedAt) {
    auto self = shared_from_this();
    ++depth_;
    // Subscribers added by a handler are appended with larger ids and skipped.
    for (std::size_t i = 0; i < subscribers_.size(); ++i) {
      Subscriber& s = *subscribers_[i];  // not freed while depth_ > 0
      if (s.id > firedAt) break;
      if (!s.active || (s.type && *s.type != record.type())) continue;
      try {
        s.fn(record);
      } catch (const std::exception& e) {
        appLog(std::string("[eventBus] subscriber threw: ") + e.what());
      } catch (...) {
        appLog("[eventBus] subscriber threw an unknown exception");
      }
    }
    --depth_;
    compact();
  }

  void compact() {
    if (depth_ > 0) return;
    std::erase_if(subscribers_, [](const std::unique_ptr<Subscriber>& s) { return !s->active; });
  }

  std::vector<std::unique_ptr<Subscriber>> subscribers_;  // in subscription order
  std::uint64_t clock_ = 0;
  int depth_ = 0;
};

}  // namespace detail

EventBus::EventBus() : state_(std::make_shared<detail::BusState>()) {}
EventBus::~EventBus() = default;

void EventBus::fire(BusRecord record) { state_->fire(std::move(record)); }

Subscription EventBus::subscribe(std::optional<std::type_index> type,
                                 std::function<void(const BusRecord&)> fn) {
  return state_->add(type, std::move(fn));
}

std::size_t EventBus::subscriberCount() const { return state_->size(); }

EventBus& eventBus() {
  static auto* bus = new EventBus;  // one for the process; never torn down
  return *bus;
}

}  // namespace core
