// ExpressionPanel: what "表情" opens. A 320-pixel page area over a 40-pixel strip: the gear
// (closes the panel, opens the pack manager), then the tabs: emoji, the user's own stickers,
// one per sticker pack. Pages are built when first shown. A chosen emoji goes into the open
// chat's text at the caret; a clicked sticker is sent at once with the chat's quote; both
// close the panel. Opening reloads the own stickers, then the packs. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "features/composer/stickers/custom_stickers.h"
#include "features/composer/stickers/sticker_packs.h"

namespace core {
class Container;
}

namespace Gtk {
class ScrolledWindow;
class Stack;
}  // namespace Gtk

namespace ui {
class EmojiPanelView;
}

namespace composer {

class ExpressionGrid;

inline constexpr int kExpressionPanelHeight = 360;
inline constexpr int kExpressionPageHeight = 320;
inline constexpr int kExpressionStripHeight = 40;
inline constexpr int kExpressionTabBarWidth = 380;
inline constexpr int kExpressionGridWidth = 420;
inline constexpr int kExpressionGridPadding = 8;
inline constexpr char kExpressionEmojiTab[] = "表情";
inline constexpr char kExpressionCustomTab[] = "我的表情";
inline constexpr char kExpressionGear[] = "表情包管理";

class ExpressionPanel : public Gtk::Box {
 public:
  // `close` closes the popover the panel is in.
  ExpressionPanel(core::Container& container, std::function<void()> close);
  ~ExpressionPanel() override;

  // Emoji, custom, then one per pack.
  int tabCount() const;
  int selectedTab() const { return selected_; }
  // Shows the tab's page (built now when it is new) and keeps its index.
  void selectTab(int index);
  void tapGear();

  // The built pages; null until first shown (and the emoji view without a chat).
  ui::EmojiPanelView* emojiView() const { return emojiView_; }
  ExpressionGrid* customGrid() const { return customGrid_; }
  ExpressionGrid* packGrid(std::int64_t packId) const;
  Gtk::Widget* shownPage() const;
  // The tab buttons, in order (tests).
  const std::vector<Gtk::Widget*>& tabs() const { return tabs_; }

  void sendCustomSticker(const CustomSticker& sticker);
  void sendPackSticker(const StickerPack& pack, const StickerItem& sticker);

 private:
  void sendSticker(const std::string& key, const std::string& expressionId, std::int64_t stickerId,
                   std::int64_t packId);
  void rebuildTabs();
  void showSelected();
  Gtk::Widget* buildEmojiPage();
  Gtk::Widget* buildCustomPage();
  Gtk::Widget* buildPackPage(const StickerPack& pack);
  void onCustomStickers();
  core::Task<void> reloadOnOpen();
  core::Task<void> coverEmoji();

  core::Container& container_;
  std::function<void()> close_;
  int selected_ = 0;
  std::shared_ptr<CustomStickerListNotifier> customs_;
  std::shared_ptr<StickerPackListNotifier> packs_;
  StickerPackList shownPacks_;
  Gtk::Stack* stack_ = nullptr;
  Gtk::Box* tabRow_ = nullptr;
  Gtk::ScrolledWindow* tabScroll_ = nullptr;
  std::vector<Gtk::Widget*> tabs_;
  std::map<std::string, Gtk::Widget*> pages_;  // by stack name
  ui::EmojiPanelView* emojiView_ = nullptr;
  ExpressionGrid* customGrid_ = nullptr;
  std::map<std::int64_t, ExpressionGrid*> packGrids_;
  core::Subscription customSub_;
  core::Subscription packSub_;
  core::Subscription hoverSub_;
  core::TaskScope tasks_;
};

}  // namespace composer
