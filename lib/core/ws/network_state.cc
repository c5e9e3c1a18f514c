#include "core/ws/network_state.h"

#include <gio/gio.h>

#include <algorithm>

#include "core/state/listener_list.h"

namespace core {

namespace {

constexpr char kConnectionOther[] = "other";

ConnectionKinds kindsFor(bool available) {
  return {available ? kConnectionOther : kConnectionNone};
}

class GioNetworkState final : public NetworkState {
 public:
  GioNetworkState() : monitor_(g_network_monitor_get_default()) {
    handler_ = g_signal_connect(monitor_, "network-changed",
                                G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer p) {
                                  static_cast<GioNetworkState*>(p)->changed(available);
                                }),
                                this);
  }
  ~GioNetworkState() override { g_signal_handler_disconnect(monitor_, handler_); }

  Task<ConnectionKinds> check() override {
    co_return kindsFor(g_network_monitor_get_network_available(monitor_));
  }

  Subscription watch(std::function<void(const ConnectionKinds&)> fn) override {
    return listeners_->add(std::move(fn));
  }

 private:
  void changed(bool available) {
    listeners_->notify(std::make_shared<const ConnectionKinds>(kindsFor(available)));
  }

  GNetworkMonitor* monitor_;  // GIO's singleton, not ours to free
  gulong handler_ = 0;
  std::shared_ptr<detail::ListenerList<ConnectionKinds>> listeners_ =
      std::make_shared<detail::ListenerList<ConnectionKinds>>();
};

}  // namespace

bool isOffline(const ConnectionKinds& kinds) {
  return std::find(kinds.begin(), kinds.end(), kConnectionNone) != kinds.end();
}

std::shared_ptr<NetworkState> systemNetworkState() {
  static auto* state = new std::shared_ptr<NetworkState>(std::make_shared<GioNetworkState>());
  return *state;
}

}  // namespace core
