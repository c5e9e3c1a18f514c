// The settings row "网络诊断" opens the network information page through this slot; the files
// feature fills it at install.
#pragma once

#include <functional>

namespace Gtk {
class Window;
}
namespace core {
class Container;
}

namespace app {

struct NetworkInfoSlot {
  // (parent, container): the page as a dialog closed by a click outside.
  std::function<void(Gtk::Window* parent, core::Container& container)> open;
};

NetworkInfoSlot& networkInfoSlot();

}  // namespace app
