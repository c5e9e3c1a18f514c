/*
 * Shows the coin history in three tabs: a paged list of coin changes, and two reward lists that
 * other code can supply through rewardListSlots. Each reward tab is made by rewardTab, which calls
 * the slot with the page's mode and falls back to a placeholder. For the first tab, the list base
 * fetches records through fetchPage and passes them one by one to CoinChangeRow::show. A slot has
 * to be filled before its tab is built to take effect.
 */
#include "features/me/views/coin_records_page.h"

#include <gtkmm/label.h>

#include "app/home/placeholders.h"
#include "features/me/coin_records.h"
#include "features/me/coin_texts.h"
#include "features/me/reward_lists.h"
#include "features/me/views/coin_css.h"
#include "features/me/views/coin_title_bar.h"
#include "ui/common/clip_frame.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/format/dates.h"

namespace me {

namespace {

constexpr int kCoinRowGap = 4;

// One coin change: reason and time at the left, the amount and "金币" at the right, then
// the divider.
class CoinChangeRow : public Gtk::Box {
 public:
  CoinChangeRow() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    line->get_style_context()->add_class("coin-row");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kCoinRowGap);
    reason_.set_xalign(0);
    reason_.set_ellipsize(Pango::ELLIPSIZE_END);
    reason_.get_style_context()->add_class("coin-reason");
    time_.set_xalign(0);
    time_.get_style_context()->add_class("coin-grey");
    texts->pack_start(reason_, Gtk::PACK_SHRINK);
    texts->pack_start(time_, Gtk::PACK_SHRINK);
    line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    amountBox_.set_valign(Gtk::ALIGN_CENTER);
    amount_.get_style_context()->add_class("coin-amount");
    unit_.get_style_context()->add_class("coin-unit");
    // Baseline alignment puts the large number and the small unit on one text line in spite of
    // their font sizes.
    unit_.set_valign(Gtk::ALIGN_BASELINE);
    amount_.set_valign(Gtk::ALIGN_BASELINE);
    amountBox_.pack_start(amount_, Gtk::PACK_SHRINK);
    amountBox_.pack_start(unit_, Gtk::PACK_SHRINK);
    line->pack_end(amountBox_, Gtk::PACK_SHRINK);
    pack_start(*line, Gtk::PACK_SHRINK);
    auto* divider = Gtk::make_managed<Gtk::Box>();
    divider->get_style_context()->add_class("coin-divider");
    pack_start(*divider, Gtk::PACK_SHRINK);
    show_all();
  }

  // Each label that depends on the record is set on every call, so nothing of an earlier record
  // stays when a row is used again.
  void show(const nlohmann::json& record) {
    reason_.set_text(record.value("reason", std::string()));
    const auto created = record.find("createTime");
    // A missing or non-integer time leaves the label empty.
    time_.set_text(created != record.end() && created->is_number_integer()
                       ? ui::formatRelativeTime(created->get<std::int64_t>())
                       : std::string());
    const auto amount = record.find("changeAmount");
    // A missing changeAmount is passed on as JSON null, so coinAmountLook decides how it looks.
    const CoinAmountLook look = coinAmountLook(amount != record.end() ? *amount : nullptr);
    amount_.set_text(look.text);
    auto style = amountBox_.get_style_context();
    if (look.gain) {
      style->add_class("coin-gain");
    } else {
      // Needed for reused rows: without it, a record that is no gain would keep the colour of a
      // gain shown before it.
      style->remove_class("coin-gain");
    }
  }

 private:
  Gtk::Label reason_;
  Gtk::Label time_;
  Gtk::Box amountBox_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Label amount_;
  Gtk::Label unit_{"金币"};
};

Gtk::Widget* rewardTab(const std::function<Gtk::Widget*(int)>& slot, int mode,
                       const std::string& label) {
  // An unset std::function would throw when called, and a slot may also return null; both end in
  // the placeholder.
  if (slot) {
    if (Gtk::Widget* list = slot(mode)) return list;
  }
  auto* placeholder = Gtk::make_managed<app::PlaceholderPage>(label);
  placeholder->get_style_context()->add_class("coin-placeholder");
  return placeholder;
}

}  // namespace

RewardListSlots& rewardListSlots() {
  // One shared object, made on the first call and returned by reference so that callers can fill
  // its slots.
  static RewardListSlots slots;
  return slots;
}

CoinChangeList::CoinChangeList() { ensureCoinCss(); }

core::Task<CoinChangeList::Rows> CoinChangeList::fetchPage(int page, int size) {
  return loadCoinRecords(page, size);
}

Gtk::Widget* CoinChangeList::createRowWidget() { return new CoinChangeRow; }

// The cast relies on createRowWidget making nothing but CoinChangeRow.
void CoinChangeList::bindRowWidget(Gtk::Widget& row, const nlohmann::json& item, size_t) {
  static_cast<CoinChangeRow&>(row).show(item);
}

CoinRecordsPage::CoinRecordsPage(int mode, int initialTab)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), mode_(mode) {
  ensureCoinCss();
  auto* clip =
      Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, kCoinDialogRadius);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->get_style_context()->add_class("coin-page");
  // Every mode but the embedded one gets the fixed size and the bar; embedded, titleBar_ stays
  // null, which is what hasTitleBar reports.
  if (mode_ != kCoinRecordsEmbedded) {
    set_size_request(kCoinDialogWidth, kCoinDialogHeight);
    auto* bar = Gtk::make_managed<CoinTitleBar>("金币记录");
    titleBar_ = bar;
    column->pack_start(*bar, Gtk::PACK_SHRINK);
  }
  // Copied so that the tab builders capture a plain int and not the page.
  const int pageMode = mode_;
  std::vector<ui::TabBarView::Tab> tabs = {
      {"金币增减", [] { return Gtk::make_managed<CoinChangeList>(); }},
      {"文章打赏",
       [pageMode] { return rewardTab(rewardListSlots().postRewardList, pageMode, "文章打赏"); }},
      {"评论打赏",
       [pageMode] { return rewardTab(rewardListSlots().commentRewardList, pageMode, "评论打赏"); }},
  };
  tabs_ = Gtk::make_managed<ui::TabBarView>(std::move(tabs), initialTab);
  column->pack_start(*tabs_, Gtk::PACK_EXPAND_WIDGET);
  clip->add(*column);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

std::shared_ptr<ui::DialogRoute> showCoinRecordsDialog(Gtk::Widget& context, int initialTab) {
  return ui::pushDialog(
      context,
      [initialTab](ui::DialogRoute&) -> Gtk::Widget* {
        return Gtk::make_managed<CoinRecordsPage>(kCoinRecordsDialog, initialTab);
      },
      {.barrierDismissible = true, .maxWidth = kCoinDialogWidth, .maxHeight = kCoinDialogHeight});
}

}  // namespace me
