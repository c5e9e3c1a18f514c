// The user's own saved stickers ("custom stickers"): their list, its reload, and the two
// actions of the expression panel's menu.
//
//   auto list = container.get(composer::customStickersProvider);
//   co_await list->reloadExpressions();    // never fails; "网络错误" on a refused answer
//
// One list for the application, empty until first reloaded, discarded at sign-out. Main
// loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"

namespace core {
class Container;
}

namespace composer {

inline constexpr char kExpressionListPath[] = "v1/expression/list";
inline constexpr char kExpressionToppingPath[] = "v1/expression/topping";
inline constexpr char kExpressionDeletePath[] = "v1/expression/delete";
inline constexpr char kExpressionDeleted[] = "删除成功";
inline constexpr char kExpressionPinned[] = "置顶成功";
inline constexpr char kExpressionDeleteTitle[] = "删除";
inline constexpr char kExpressionPinTitle[] = "置顶";

struct CustomSticker {
  std::int64_t id = 0;
  std::string url;  // object key of the picture
  bool hovered = false;
  bool operator==(const CustomSticker&) const = default;
};

// The answer bodies, or "" after logging a failed request.
core::Task<std::string> listExpressions();
core::Task<std::string> toppingExpression(std::int64_t id);
core::Task<std::string> deleteExpression(std::int64_t id);

using CustomStickerList = std::vector<CustomSticker>;

class CustomStickerListNotifier : public core::Notifier<CustomStickerList> {
 public:
  CustomStickerListNotifier();

  // Asks for the list and replaces the state (hover flags cleared); a refused answer
  // toasts "网络错误", a failed or malformed one is logged; both keep the state.
  core::Task<void> reloadExpressions();
  // The same, started and not waited for; it ends with the notifier.
  void startReload();
  // Sets or clears the hover flag of the sticker with `id` (a new list, same stickers).
  void setHovered(std::int64_t id, bool hovered);
};

extern const core::Provider<CustomStickerListNotifier> customStickersProvider;
// The id of the pack sticker under the pointer; 0 for none. One for the whole run.
extern const core::Provider<core::StateHolder<std::int64_t>> hoveredPackStickerProvider;

// The panel's "置顶" and "删除": code 1 toasts the success and reloads, another code
// toasts the answer's msg, a failed request or an undecodable body is only logged.
core::Task<void> pinCustomSticker(core::Container& container, std::int64_t id);
core::Task<void> deleteCustomSticker(core::Container& container, std::int64_t id);

// Fills the sticker message dialog's reload slot; the list goes at sign-out.
void installCustomStickers();

}  // namespace composer
