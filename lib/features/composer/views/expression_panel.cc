/*
 * Puts a strip of tabs under a stack of pages: emoji, the user's own stickers and one page per
 * sticker pack. A page is built when its tab is first selected and then cached by name; a change
 * in the pack list drops the pages it affects and rebuilds the strip. Hover is written to shared
 * state and comes back through subscriptions, which tell the grids what to show in full. A tapped
 * sticker goes to the current chat together with the quoted message state, while a picked emoji is
 * inserted into the text being typed; both then close the panel.
 */
#include "features/composer/views/expression_panel.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <chrono>
#include <utility>

#include "core/async/completer.h"
#include "core/async/main_context.h"
#include "core/state/container.h"
#include "features/composer/emoji_coverage.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/composer/stickers/views/sticker_grid.h"
#include "features/composer/stickers/views/sticker_pack_manager_dialog.h"
#include "features/composer/views/expression_grid.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"
#include "ui/common/tap_area.h"
#include "ui/controls/svg_icon.h"
#include "ui/emoji/emoji_panel_view.h"
#include "ui/theme/assets.h"
#include "ui/theme/palette.h"

namespace composer {

namespace {

constexpr int kExpressionTabSide = 40;
constexpr int kExpressionTabPadding = 5;
constexpr int kExpressionIconSize = 22;
constexpr ui::Argb kExpressionGearGrey = 0xFF9E9E9E;
constexpr int kCustomColumns = 5;
constexpr int kCustomInset = 3;
constexpr int kPackSpacing = 8;
constexpr double kPackCellAspect = 0.6915167095115682;
constexpr int kEmojiGridPaddingTop = 4;
constexpr char kEmojiPageName[] = "emoji";
constexpr char kCustomPageName[] = "custom";

void ensureExpressionPanelCss() {
  ui::ensureKitCss("expression-panel", [](const ui::AppPalette&) {
    return std::string(
        ".expression-panel { background-color: @background; }\n"
        ".expression-strip { border-top: 1px solid @border; }\n"
        ".expression-tab { border-radius: 6px; }\n"
        ".expression-tab.selected { background-color: @itemSelected; }\n");
  });
}

// The prefix keeps pack pages apart from the two fixed names in the stack and in pages_: id 12
// becomes "pack:12".
std::string packPageName(std::int64_t id) { return "pack:" + std::to_string(id); }

// A strip icon: an SVG asset in one colour, the primary one while selected.
class ExpressionStripIcon : public Gtk::DrawingArea {
 public:
  ExpressionStripIcon(std::string icon, bool grey) : icon_(ui::assetPath(icon)), grey_(grey) {
    set_size_request(kExpressionTabSide, kExpressionTabSide);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The gear is grey whatever its state. The other icons read the palette at draw time, so a
    // redraw is enough to pick up a new selection.
    const ui::Argb color = grey_       ? kExpressionGearGrey
                           : selected_ ? ui::palette().primary
                                       : ui::palette().mutedForeground;
    // Centres the icon in the space GTK grants: a width of 40 leaves (40 - 22) / 2 = 9 on either
    // side, and dividing by 2.0 keeps the half pixel of an odd width.
    const double x = (get_allocated_width() - kExpressionIconSize) / 2.0;
    const double y = (get_allocated_height() - kExpressionIconSize) / 2.0;
    ui::paintSvgIcon(cr->cobj(), icon_, x, y, kExpressionIconSize, get_scale_factor(), color);
    return true;
  }

 private:
  std::string icon_;
  bool grey_;
  bool selected_ = false;
};

// Custom stickers get an empty name, so their cells fall back to the accessible name set for the
// whole grid.
ExpressionGridItem gridItemOf(const CustomSticker& s) { return {s.id, s.url, ""}; }
ExpressionGridItem gridItemOf(const StickerItem& s) { return {s.id, s.url, s.name}; }

// Gives the first hovered sticker, or 0, which ExpressionGrid::setHoveredId() takes as no hover.
std::int64_t hoveredCustomId(const CustomStickerList& list) {
  for (const CustomSticker& s : list) {
    if (s.hovered) return s.id;
  }
  return 0;
}

// A page of a grid in the 420-wide area, 8 pixels inside.
Gtk::Widget* paddedGridPage(ExpressionGrid& grid) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->set_size_request(kExpressionGridWidth, kExpressionPageHeight);
  grid.set_margin_start(kExpressionGridPadding);
  grid.set_margin_end(kExpressionGridPadding);
  grid.set_margin_top(kExpressionGridPadding);
  grid.set_margin_bottom(kExpressionGridPadding);
  grid.set_vexpand(true);
  page->pack_start(grid, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  return page;
}

}  // namespace

ExpressionPanel::ExpressionPanel(core::Container& container, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), close_(std::move(close)) {
  ensureExpressionPanelCss();
  get_style_context()->add_class("expression-panel");
  set_size_request(kExpressionGridWidth, kExpressionPanelHeight);
  customs_ = container_.get(customStickersProvider);
  packs_ = container_.get(stickerPackListProvider);
  // Taken before the first rebuildTabs() and showSelected(), because both read the packs from this
  // copy and not from the provider.
  shownPacks_ = packs_->state();

  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  stack_->set_size_request(-1, kExpressionPageHeight);
  // The stack then measures the visible page alone, so a larger cached page does not set the size
  // for the others.
  stack_->set_hhomogeneous(false);
  stack_->set_vhomogeneous(false);
  // The pages scroll inside the area, whatever their content's height.
  auto* area = Gtk::make_managed<ui::MaxSizeBin>(-1, kExpressionPageHeight);
  area->add(*stack_);
  pack_start(*area, Gtk::PACK_EXPAND_WIDGET);

  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  strip->get_style_context()->add_class("expression-strip");
  strip->set_size_request(-1, kExpressionStripHeight);
  auto* gear = Gtk::make_managed<ui::TapArea>([this] { tapGear(); }, kExpressionGear);
  gear->set_tooltip_text(kExpressionGear);
  gear->add(*Gtk::make_managed<ExpressionStripIcon>("images/phosphor/gear.svg", true));
  strip->pack_start(*gear, Gtk::PACK_SHRINK);
  tabScroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  tabScroll_->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  tabScroll_->set_overlay_scrolling(true);
  tabScroll_->set_size_request(kExpressionTabBarWidth, kExpressionStripHeight);
  tabRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  tabScroll_->add(*tabRow_);
  strip->pack_start(*tabScroll_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*strip, Gtk::PACK_SHRINK);

  rebuildTabs();
  showSelected();

  customSub_ = customs_->listen([this](auto&) { onCustomStickers(); });
  packSub_ = packs_->listen([this](auto&) {
    const StickerPackList next = packs_->state();
    // A pack page whose pack changed or went is built again when next shown.
    for (auto it = packGrids_.begin(); it != packGrids_.end();) {
      // Stays false for a pack that is gone as well as for one that differs, so both lose their
      // page. Packs are matched by id, so a mere change of order keeps the pages.
      bool same = false;
      for (const StickerPack& p : next) {
        if (p.id != it->first) continue;
        for (const StickerPack& before : shownPacks_) {
          if (before.id == p.id) same = before == p;
        }
      }
      if (same) {
        ++it;
        continue;
      }
      const std::string name = packPageName(it->first);
      if (auto page = pages_.find(name); page != pages_.end()) {
        // The page leaves the stack and pages_ before its grid pointer leaves packGrids_, so
        // neither map keeps a pointer to a discarded widget.
        ui::discardChild(*stack_, *page->second);
        pages_.erase(page);
      }
      it = packGrids_.erase(it);
    }
    // Replaced only after the comparison above, which needs the old list; the tabs and the page
    // are then made from the new one.
    shownPacks_ = next;
    rebuildTabs();
    showSelected();
  });
  hoverSub_ = container_.get(hoveredPackStickerProvider)->listen([this](auto&) {
    const std::int64_t id = container_.get(hoveredPackStickerProvider)->get();
    for (auto& [packId, grid] : packGrids_) grid->setHoveredId(id);
  });
  tasks_.spawn(reloadOnOpen());
  show_all();
}

ExpressionPanel::~ExpressionPanel() = default;

// The emoji and custom tabs plus one per pack: three packs give 5, so the valid indexes run from 0
// to 4.
int ExpressionPanel::tabCount() const { return 2 + static_cast<int>(shownPacks_.size()); }

core::Task<void> ExpressionPanel::reloadOnOpen() {
  // The next turn of the loop: the panel is on screen first.
  core::Completer<bool> turn;
  core::Task<bool> nextTurn = turn.task();
  // Posted instead of completed on the spot, so the await below really hands control back to the
  // loop. The lambda carries its own copy of the completer.
  core::postToMain([turn]() mutable { turn.complete(true); });
  co_await std::move(nextTurn);
  // With these local copies the rest of the coroutine reads no member of the panel across its
  // awaits. The packs are reloaded after the custom stickers, not alongside them.
  auto customs = customs_;
  auto packs = packs_;
  co_await customs->reloadExpressions();
  co_await packs->reloadStickerPacks();
}

// The order of the addTab() calls sets the indexes that showSelected() relies on: 0 for emoji, 1
// for custom, 2 and up for the packs in list order. New tabs carry no highlight, so the callers
// run showSelected() afterwards.
void ExpressionPanel::rebuildTabs() {
  ui::discardChildren(*tabRow_);
  // Cleared together with the widgets it points to; its size then numbers the new tabs from 0.
  tabs_.clear();
  const auto addTab = [this](Gtk::Widget& face, const std::string& name) {
    const int index = static_cast<int>(tabs_.size());
    auto* tab = Gtk::make_managed<ui::TapArea>([this, index] { selectTab(index); }, name);
    tab->get_style_context()->add_class("expression-tab");
    tab->set_tooltip_text(name);
    tab->set_size_request(kExpressionTabSide, kExpressionTabSide);
    tab->add(face);
    tabRow_->pack_start(*tab, Gtk::PACK_SHRINK);
    tabs_.push_back(tab);
  };
  addTab(*Gtk::make_managed<ExpressionStripIcon>("images/phosphor/smiley.svg", false),
         kExpressionEmojiTab);
  addTab(*Gtk::make_managed<ExpressionStripIcon>("images/phosphor/heart.svg", false),
         kExpressionCustomTab);
  for (const StickerPack& pack : shownPacks_) {
    Gtk::Widget* cover = stickerPicture(pack.cover, kExpressionTabSide - 2 * kExpressionTabPadding);
    cover->set_halign(Gtk::ALIGN_CENTER);
    cover->set_valign(Gtk::ALIGN_CENTER);
    addTab(*cover, pack.name);
  }
  tabRow_->show_all();
}

void ExpressionPanel::selectTab(int index) {
  selected_ = index;
  showSelected();
}

// Runs after a tap and after a rebuild of the strip. It settles the index first, since the page
// name, the page and the highlight all follow from it.
void ExpressionPanel::showSelected() {
  // The pack list may have shrunk under a stored index: the emoji tab then.
  if (selected_ < 0 || selected_ >= tabCount()) selected_ = 0;
  std::string name;
  if (selected_ == 0) {
    name = kEmojiPageName;
  } else if (selected_ == 1) {
    name = kCustomPageName;
  } else {
    // Index 3 is the second pack, shownPacks_[1]; the range check above keeps this access inside
    // the list.
    name = packPageName(shownPacks_[static_cast<std::size_t>(selected_ - 2)].id);
  }
  if (!pages_.contains(name)) {
    Gtk::Widget* page = selected_ == 0 ? buildEmojiPage()
                        : selected_ == 1
                            ? buildCustomPage()
                            : buildPackPage(shownPacks_[static_cast<std::size_t>(selected_ - 2)]);
    stack_->add(*page, name);
    // GtkStack does not switch to a hidden child, so the page must be shown before it is made the
    // visible one.
    page->show();
    pages_[name] = page;
  }
  stack_->set_visible_child(name);
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    auto style = tabs_[i]->get_style_context();
    const bool on = static_cast<int>(i) == selected_;
    if (on) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
    if (auto* bin = dynamic_cast<Gtk::Bin*>(tabs_[i])) {
      // Pack tabs hold a cover picture instead of a strip icon, so the cast gives null and the
      // style class alone marks them.
      if (auto* icon = dynamic_cast<ExpressionStripIcon*>(bin->get_child())) icon->setSelected(on);
    }
  }
}

Gtk::Widget* ExpressionPanel::shownPage() const { return stack_->get_visible_child(); }

// Null until the pack's tab has been selected once, and again after a list change has dropped its
// page.
ExpressionGrid* ExpressionPanel::packGrid(std::int64_t packId) const {
  auto it = packGrids_.find(packId);
  return it == packGrids_.end() ? nullptr : it->second;
}

Gtk::Widget* ExpressionPanel::buildEmojiPage() {
  const auto chat = conversations::currentChat(container_);
  if (!chat) {
    auto* empty = Gtk::make_managed<Gtk::Box>();
    empty->set_size_request(-1, kExpressionPageHeight);
    return empty;
  }
  // Fixed when the page is built: the handlers below find the text controller by this id and do
  // not ask for the current chat again.
  const std::string chatId = chat->chatId;
  core::Container* c = &container_;
  auto picker = std::make_shared<ui::EmojiPickerState>(expressionPickerState());
  picker->onSelected = [this, c, chatId](ui::EmojiPickerCategory, const std::string& emoji) {
    insertAtCursor(*c->get(mentionTextControllerProvider, chatId), emoji);
    if (close_) close_();
  };
  picker->onBackspace = [c, chatId] {
    c->get(mentionTextControllerProvider, chatId)->deleteBackward();
  };
  ui::EmojiPanelConfig config;
  config.barHeight = kExpressionStripHeight;
  config.gridPaddingTop = kEmojiGridPaddingTop;
  emojiView_ = Gtk::make_managed<ui::EmojiPanelView>(picker, config);
  emojiView_->set_size_request(-1, kExpressionPageHeight);
  // The view is usable at once with the state made above; coverEmoji() swaps in a new one when the
  // coverage has loaded.
  if (!emojiCoverageKnown()) tasks_.spawn(coverEmoji());
  return emojiView_;
}

core::Task<void> ExpressionPanel::coverEmoji() {
  co_await loadEmojiCoverage();
  if (!emojiView_) co_return;
  auto next = std::make_shared<ui::EmojiPickerState>(expressionPickerState());
  // The new state takes over the handlers of the old one, so picking and deleting still act on the
  // same chat's text.
  next->onSelected = emojiView_->picker().onSelected;
  next->onBackspace = emojiView_->picker().onBackspace;
  emojiView_->setPicker(std::move(next));
}

Gtk::Widget* ExpressionPanel::buildCustomPage() {
  ExpressionGridOptions o;
  o.columns = kCustomColumns;
  // With the 420-wide area and 8 pixels of padding, (420 - 16) / 5 is cut to 80, and the inset on
  // both sides leaves a picture of 80 - 6 = 74.
  o.cellWidth = (kExpressionGridWidth - 2 * kExpressionGridPadding) / kCustomColumns;
  o.cellHeight = o.cellWidth;
  o.imageSide = o.cellWidth - 2 * kCustomInset;
  o.menuTitles = {kExpressionDeleteTitle, kExpressionPinTitle};
  o.accessibleName = "我的表情";
  customGrid_ = Gtk::make_managed<ExpressionGrid>(o);
  customGrid_->onTap = [this](const ExpressionGridItem& item) {
    // A grid item lacks the full sticker record, so the record is looked up by id in the current
    // list; a sticker removed in the meantime is not sent.
    for (const CustomSticker& s : customs_->state()) {
      if (s.id == item.id) {
        sendCustomSticker(s);
        return;
      }
    }
  };
  customGrid_->onHover = [this](const ExpressionGridItem& item, bool inside) {
    // Leaves the grid alone: the changed flag comes back through customSub_, and
    // onCustomStickers() then picks the cell to show in full.
    customs_->setHovered(item.id, inside);
  };
  core::Container* c = &container_;
  customGrid_->onMenuItem = [c](const ExpressionGridItem& item, const std::string& title) {
    // Detached and given only the container, so the work is not held in tasks_ and uses nothing of
    // the panel.
    if (title == kExpressionDeleteTitle) deleteCustomSticker(*c, item.id).detach();
    if (title == kExpressionPinTitle) pinCustomSticker(*c, item.id).detach();
  };
  // Fills the new grid. customGrid_ has to be set by now, because the call returns early without
  // it.
  onCustomStickers();
  return paddedGridPage(*customGrid_);
}

void ExpressionPanel::onCustomStickers() {
  if (!customGrid_) return;
  std::vector<ExpressionGridItem> items;
  for (const CustomSticker& s : customs_->state()) items.push_back(gridItemOf(s));
  // A hover changes one flag: only the two cells concerned change.
  if (items != customGrid_->items()) customGrid_->setItems(std::move(items));
  // The hovered flag is not part of a grid item, so it is passed on separately, after any new
  // items are in place.
  customGrid_->setHoveredId(hoveredCustomId(customs_->state()));
}

Gtk::Widget* ExpressionPanel::buildPackPage(const StickerPack& pack) {
  ExpressionGridOptions o;
  o.columns = kCustomColumns;
  o.spacing = kPackSpacing;
  // The four gaps come off as well: (420 - 16 - 32) / 5 is cut to 74, and 5 * 74 + 32 = 402 fits
  // the 404 left between the margins.
  o.cellWidth =
      (kExpressionGridWidth - 2 * kExpressionGridPadding - (kCustomColumns - 1) * kPackSpacing) /
      kCustomColumns;
  // A width of 74 gives a height of 107; the part below the square picture leaves room for the
  // name.
  o.cellHeight = static_cast<int>(o.cellWidth / kPackCellAspect);
  o.imageSide = o.cellWidth;
  o.names = true;
  o.accessibleName = pack.name;
  auto* grid = Gtk::make_managed<ExpressionGrid>(o);
  const std::int64_t packId = pack.id;
  grid->onTap = [this, packId](const ExpressionGridItem& item) {
    // Searched by id at tap time because `pack` refers to an element of this list, which the pack
    // listener replaces; the handler must not keep that reference.
    for (const StickerPack& p : shownPacks_) {
      if (p.id != packId) continue;
      for (const StickerItem& s : p.stickers) {
        if (s.id == item.id) {
          sendPackSticker(p, s);
          return;
        }
      }
    }
  };
  core::Container* c = &container_;
  grid->onHover = [c](const ExpressionGridItem& item, bool inside) {
    c->get(hoveredPackStickerProvider)->set(inside ? item.id : 0);
  };
  std::vector<ExpressionGridItem> items;
  for (const StickerItem& s : pack.stickers) items.push_back(gridItemOf(s));
  grid->setItems(std::move(items));
  // hoverSub_ reaches only the grids that exist when the value changes, so a new grid takes the
  // current id itself.
  grid->setHoveredId(container_.get(hoveredPackStickerProvider)->get());
  packGrids_[pack.id] = grid;
  return paddedGridPage(*grid);
}

// A custom sticker is identified by its expression id, with 0 for sticker and pack.
// sendPackSticker() does the reverse and passes "0" as the expression id.
void ExpressionPanel::sendCustomSticker(const CustomSticker& sticker) {
  sendSticker(sticker.url, std::to_string(sticker.id), 0, 0);
}

void ExpressionPanel::sendPackSticker(const StickerPack& pack, const StickerItem& sticker) {
  sendSticker(sticker.url, "0", sticker.id, pack.id);
}

void ExpressionPanel::sendSticker(const std::string& key, const std::string& expressionId,
                                  std::int64_t stickerId, std::int64_t packId) {
  const auto chat = conversations::currentChat(container_);
  // Without an open chat nothing is sent, the quote is kept and the panel stays open.
  if (!chat) return;
  auto quote = container_.get(quotedMessageProvider, chat->chatId);
  MessageSender(container_)
      .sendExpressionMessage(key, chat->chatType, chat->chatId,
                             container_.get(selectedInstructionProvider)->get(), expressionId,
                             stickerId, packId, quote->state());
  // Must follow the send call, which reads the quote's state for the message.
  clearQuotedMessage(*quote);
  if (close_) close_();
}

void ExpressionPanel::tapGear() {
  // Looked up before closing, which may take the panel out of its window; afterwards only this
  // local pointer is used.
  Gtk::Widget* window = get_toplevel();
  if (close_) close_();
  if (window) openStickerPackManager(*window);
}

}  // namespace composer
