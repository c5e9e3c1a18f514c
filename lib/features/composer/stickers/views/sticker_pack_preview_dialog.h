// StickerPackPreviewDialog: the pack a sticker of a chat comes from. With the sticker's
// address it is 700 wide (the sticker on the left, the pack on the right), else 350 (the
// pack alone); 450 high. It loads the pack's detail once; the pack shows when the detail's
// user has a nickname, with "添加" (the pack is not in the user's list) or "已添加".
// Closed by a click beside it. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace ui {
class DialogRoute;
}

namespace composer {

inline constexpr int kPreviewHeight = 450;
inline constexpr int kPreviewWideWidth = 700;
inline constexpr int kPreviewNarrowWidth = 350;
inline constexpr char kPreviewAdd[] = "添加";
inline constexpr char kPreviewAdded[] = "已添加";
inline constexpr char kPreviewAddedToast[] = "添加成功";
inline constexpr char kPreviewNotFound[] = "表情包不存在或已被删除";
inline constexpr char kPreviewLoadFailed[] = "表情包加载失败，请稍后重试";

class StickerPackPreviewDialog : public Gtk::Box {
 public:
  StickerPackPreviewDialog(ui::DialogRoute& route, std::string imageUrl, std::int64_t packId);
  ~StickerPackPreviewDialog() override;

  // The detail arrived: redraws the pack side.
  void showDetail(nlohmann::json user, nlohmann::json stickerPack);
  const nlohmann::json& user() const { return user_; }
  const nlohmann::json& stickerPack() const { return stickerPack_; }

  struct Shared;

 private:
  void rebuildPackSide();

  std::shared_ptr<Shared> shared_;
  std::string imageUrl_;
  std::int64_t packId_;
  nlohmann::json user_ = nlohmann::json::object();
  nlohmann::json stickerPack_ = nlohmann::json::object();
  Gtk::Box* packSide_ = nullptr;
};

std::shared_ptr<ui::DialogRoute> openStickerPackPreview(Gtk::Widget& context, std::string imageUrl,
                                                        std::int64_t packId);

}  // namespace composer
