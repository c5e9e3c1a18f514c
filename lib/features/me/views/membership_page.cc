/*
 * Builds the membership dialog: a header for the user, a sideways strip of plans with arrows, and
 * a grid of benefits. The constructor lays everything out with the content hidden, then starts two
 * independent flows. One loads plans and benefits and redraws its part as each arrives; the other
 * follows the user's record and reveals the content through showUser(). Scrolling, by arrow or
 * otherwise, ends in stripMoved(), which recomputes scroll_ and passes it to showArrows().
 * Selecting a plan changes marks on the existing cards, whose pointers sit in two vectors in the
 * same order as plans_.
 */
#include "features/me/views/membership_page.h"

#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/me/coin_texts.h"
#include "features/me/user_info.h"
#include "features/me/views/coin_css.h"
#include "features/me/views/coin_title_bar.h"
#include "ui/avatar/avatar.h"
#include "ui/common/clip_frame.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kVipHeaderHeight = 80;
constexpr int kVipAvatarSize = 40;
constexpr int kVipActionWidth = 120;
constexpr int kVipActionHeight = 34;
constexpr int kVipStripHeight = 160;
constexpr int kVipPlanWidth = 180;
constexpr int kVipPlanGap = 20;
constexpr int kVipArrowSize = 40;
// No widget here is given this padding; the sums below count on the "vip-body" style to inset the
// body by the same amount on both sides.
constexpr int kVipBodyPadding = 20;
constexpr int kVipGridColumns = 3;
constexpr int kVipGridSpacing = 20;
constexpr double kVipTileRatio = 1.8;
constexpr int kVipCheckSize = 18;

// The tile width that fills the three columns of the body.
constexpr int kVipTileWidth =
    (kCoinDialogWidth - 2 * kVipBodyPadding - (kVipGridColumns - 1) * kVipGridSpacing) /
    kVipGridColumns;
// As wide as the body's inner area, so the strip and the three tile columns end at the same edge.
constexpr int kVipStripWidth = kCoinDialogWidth - 2 * kVipBodyPadding;
// Width divided by height is 1.8, and both divisions drop the fraction. A dialog 600 wide, for
// example, would give (600 - 40 - 40) / 3 = 173 and a height of 96.
constexpr int kVipTileHeight = static_cast<int>(kVipTileWidth / kVipTileRatio);

Gtk::Label* vipLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// A missing or non-string field reads as empty, so an incomplete plan or benefit still gets its
// card or tile.
std::string fieldText(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a copy, or a null value when the key is missing, so callers need no check of their own
// before passing it on.
nlohmann::json fieldOf(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() ? *it : nlohmann::json();
}

}  // namespace

MembershipPage::MembershipPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  ensureCoinCss();
  set_size_request(kCoinDialogWidth, kCoinDialogHeight);
  auto* clip =
      Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, kCoinDialogRadius);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->get_style_context()->add_class("coin-page");
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // This call also sets avatarSlot_, nickname_, state_ and action_, which showUser() uses without
  // checking, so it has to come before the user's record is followed.
  content_->pack_start(*buildHeader(), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The body does not scroll sideways, which leaves sideways movement to the plan strip inside it.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 20);
  body->get_style_context()->add_class("vip-body");

  // The plan strip, its arrows drawn over it.
  auto* stripOverlay = Gtk::make_managed<Gtk::Overlay>();
  strip_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  // External policy hides the scrollbars yet keeps the strip scrollable through its adjustment,
  // which the arrows drive.
  strip_->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_EXTERNAL);
  // A fixed width: a wider pass of the body's layout would otherwise reset the position.
  strip_->set_size_request(kVipStripWidth, kVipStripHeight);
  // Aligned to the start, the overlay is not stretched past the strip, so the right arrow sits on
  // the strip's own edge.
  stripOverlay->set_halign(Gtk::ALIGN_START);
  cards_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kVipPlanGap);
  cards_->set_border_width(6);
  strip_->add(*cards_);
  stripOverlay->add(*strip_);
  leftArrow_ = Gtk::make_managed<Gtk::Button>();
  rightArrow_ = Gtk::make_managed<Gtk::Button>();
  for (auto [button, icon, name] : {std::tuple{leftArrow_, "go-previous-symbolic", "上一个"},
                                    std::tuple{rightArrow_, "go-next-symbolic", "下一个"}}) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_DND);
    image->set_pixel_size(kVipArrowSize / 2);
    button->add(*image);
    button->get_style_context()->add_class("vip-arrow");
    button->set_tooltip_text(name);
    button->set_size_request(kVipArrowSize, kVipArrowSize);
    button->set_valign(Gtk::ALIGN_CENTER);
    stripOverlay->add_overlay(*button);
  }
  leftArrow_->set_halign(Gtk::ALIGN_START);
  rightArrow_->set_halign(Gtk::ALIGN_END);
  leftArrow_->signal_clicked().connect([this] { jumpTo(leftArrowTarget(scroll_.offset)); });
  // The largest scroll position is the content width minus the visible width. Four cards of 180
  // with three gaps of 20 and a border of 6 on both sides take 792; with 560 visible the end is at
  // 232. It is read at each click because the content changes when plans load.
  rightArrow_->signal_clicked().connect([this] {
    auto adj = strip_->get_hadjustment();
    jumpTo(rightArrowTarget(scroll_.offset, adj->get_upper() - adj->get_page_size()));
  });
  // Catches movement that does not come from the arrows as well, so the flags keep up with it.
  strip_->get_hadjustment()->signal_value_changed().connect([this] { stripMoved(); });
  body->pack_start(*stripOverlay, Gtk::PACK_SHRINK);

  // "会员权益" between two short rules, then the tiles.
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  titleRow->set_halign(Gtk::ALIGN_CENTER);
  for (int i = 0; i < 3; ++i) {
    if (i == 1) {
      titleRow->pack_start(*vipLabel("会员权益", "vip-section-title"), Gtk::PACK_SHRINK);
      continue;
    }
    auto* rule = Gtk::make_managed<Gtk::Box>();
    rule->get_style_context()->add_class("vip-section-rule");
    rule->set_valign(Gtk::ALIGN_CENTER);
    titleRow->pack_start(*rule, Gtk::PACK_SHRINK);
  }
  body->pack_start(*titleRow, Gtk::PACK_SHRINK);
  benefitsGrid_ = Gtk::make_managed<Gtk::Grid>();
  benefitsGrid_->set_row_spacing(kVipGridSpacing);
  benefitsGrid_->set_column_spacing(kVipGridSpacing);
  body->pack_start(*benefitsGrid_, Gtk::PACK_SHRINK);
  scroller->add(*body);
  content_->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
  clip->add(*column);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  // With no benefits loaded yet this draws the closing tile alone, so the grid is not blank if the
  // load brings nothing.
  renderBenefits();
  show_all();
  showArrows();
  // Hidden until the user's record is there; the dialog's show_all must not undo that.
  content_->hide();
  // Set after show_all() above on purpose: set earlier, it would have made that call skip the
  // content, and its children would stay hidden even after showUser() shows the container.
  content_->set_no_show_all(true);

  tasks_.spawn(loadVipPlans({
      .plansLoaded =
          [this](std::vector<nlohmann::json> plans) {
            plans_ = std::move(plans);
            // The new cards have not been laid out, so the adjustment does not know their width
            // yet and the count of plans decides instead. It must be set before renderPlans(),
            // which ends by applying the flags.
            scroll_.rightArrow = rightArrowAfterLoad(plans_.size());
            renderPlans();
          },
      .benefitsLoaded =
          [this](std::vector<nlohmann::json> benefits) {
            benefits_ = std::move(benefits);
            renderBenefits();
          },
  }));

  // The user's record: the content shows once it is there, and follows its changes.
  auto holder = container_.get(userInfoProvider);
  // An error hides the content even when an older value is still attached. A state with neither
  // value nor error leaves the page as it is.
  userSubscription_ = holder->listen([this](const core::AsyncValue<proto::User>& value) {
    if (value.value && value.phase != core::AsyncPhase::error) {
      showUser(*value.value);
    } else if (value.phase == core::AsyncPhase::error) {
      content_->hide();
    }
  });
  // Covers a record that is already loaded when the dialog opens, so the content does not wait for
  // the next change.
  if (holder->state().value && holder->state().phase == core::AsyncPhase::value) {
    showUser(*holder->state().value);
  }
  auto read = holder->future();
  // The result is dropped because the listener does the showing; awaiting the read here keeps its
  // exception from leaving the coroutine. The task is moved in as a parameter so that it lives in
  // the coroutine's own frame.
  tasks_.spawn([](core::Task<proto::User> user) -> core::Task<void> {
    try {
      co_await std::move(user);
    } catch (const std::exception&) {
      // The page stays empty; the listener has seen the error.
    }
  }(std::move(read)));
}

MembershipPage::~MembershipPage() = default;

Gtk::Widget* MembershipPage::buildHeader() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->get_style_context()->add_class("vip-header");
  header->set_size_request(-1, kVipHeaderHeight);
  avatarSlot_ = Gtk::make_managed<Gtk::Box>();
  avatarSlot_->set_valign(Gtk::ALIGN_CENTER);
  header->pack_start(*avatarSlot_, Gtk::PACK_SHRINK);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  names->set_valign(Gtk::ALIGN_CENTER);
  nickname_ = vipLabel("", "vip-nickname");
  nickname_->set_ellipsize(Pango::ELLIPSIZE_END);
  state_ = vipLabel("", "vip-state");
  // Keeps the constructor's show_all() from revealing an empty line; showUser() alone decides
  // whether it is visible.
  state_->set_no_show_all(true);
  names->pack_start(*nickname_, Gtk::PACK_SHRINK);
  names->pack_start(*state_, Gtk::PACK_SHRINK);
  header->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  // A starting label, replaced in showUser() by the one that fits the user's status.
  action_ = Gtk::make_managed<Gtk::Button>("开通");
  action_->get_style_context()->add_class("vip-action");
  action_->set_size_request(kVipActionWidth, kVipActionHeight);
  action_->set_valign(Gtk::ALIGN_CENTER);
  // Nothing is sold here: no request, no payment page.
  action_->signal_clicked().connect([] { app::showToast(kBuyRefusedText); });
  header->pack_end(*action_, Gtk::PACK_SHRINK);
  return header;
}

void MembershipPage::showUser(const proto::User& user) {
  // The picture is rebuilt only when its address changes, so other updates of the record leave it
  // alone. avatarShown_ forces the first build, even if the new address and the stored one are
  // both empty.
  if (!avatarShown_ || avatarUrl_ != user.avatarurl()) {
    for (Gtk::Widget* child : avatarSlot_->get_children())
      avatarSlot_->remove(*child), delete child;
    avatarSlot_->pack_start(*ui::buildAvatar(user.avatarurl(), kVipAvatarSize), Gtk::PACK_SHRINK);
    avatarSlot_->show_all();
    avatarUrl_ = user.avatarurl();
    avatarShown_ = true;
  }
  nickname_->set_text(user.nickname());
  // No value means there is nothing to say about the membership, and the label is then hidden
  // instead of taking up an empty line.
  const std::optional<std::string> line = vipStateLine(user.vipstatus(), user.vipendtime());
  state_->set_text(line.value_or(""));
  state_->set_visible(line.has_value());
  action_->set_label(vipActionLabel(user.vipstatus()));
  content_->show();
}

// Appends the card and its tick to planCards_ and planChecks_, so calls must run from index 0
// upwards after both were cleared; otherwise selectPlan() would mark the wrong card.
Gtk::Widget* MembershipPage::buildPlanCard(const nlohmann::json& plan, int index) {
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->get_style_context()->add_class("vip-plan");
  if (index == selected_) card->get_style_context()->add_class("selected");
  card->set_size_request(kVipPlanWidth, -1);
  card->pack_start(*vipLabel(fieldText(plan, "name"), "vip-plan-name"), Gtk::PACK_SHRINK);

  // The prices are looked up in plans_ by index, not in the plan argument, so both must mean the
  // same plan.
  const auto [price, original] = priceTexts(index);
  auto* priceRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  auto* priceLabel = vipLabel(price, "vip-price");
  auto* unit = vipLabel("元", "vip-price-unit");
  // Number, unit and struck price may differ in font size; baseline alignment makes them stand on
  // one line of text.
  priceLabel->set_valign(Gtk::ALIGN_BASELINE);
  unit->set_valign(Gtk::ALIGN_BASELINE);
  priceRow->pack_start(*priceLabel, Gtk::PACK_SHRINK);
  priceRow->pack_start(*unit, Gtk::PACK_SHRINK);
  if (!original.empty()) {
    auto* struck = vipLabel("", "vip-price-original");
    // The text becomes markup for the strike-through, so it is escaped: a "<" or "&" in it would
    // otherwise break the parsing.
    struck->set_markup("<s>" + Glib::Markup::escape_text(original + "元") + "</s>");
    struck->set_valign(Gtk::ALIGN_BASELINE);
    struck->set_margin_start(6);
    priceRow->pack_start(*struck, Gtk::PACK_SHRINK);
  }
  card->pack_start(*priceRow, Gtk::PACK_SHRINK);
  auto* rule = Gtk::make_managed<Gtk::Box>();
  rule->get_style_context()->add_class("vip-plan-rule");
  card->pack_start(*rule, Gtk::PACK_SHRINK);
  auto* description = vipLabel(fieldText(plan, "description"), "vip-plan-desc");
  description->set_line_wrap(true);
  description->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // A natural width of about one character stops a long description from widening the card; the
  // text wraps to the width the card already has.
  description->set_max_width_chars(1);
  card->pack_start(*description, Gtk::PACK_SHRINK);

  auto* check = Gtk::make_managed<Gtk::Image>();
  check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  check->set_pixel_size(kVipCheckSize);
  check->get_style_context()->add_class("vip-plan-check");
  check->set_halign(Gtk::ALIGN_END);
  check->set_valign(Gtk::ALIGN_START);
  check->set_margin_top(8);
  check->set_margin_end(8);
  // renderPlans() calls show_all() on the strip, which would otherwise show the tick on each card
  // and not just the selected one.
  check->set_no_show_all(true);
  check->set_visible(index == selected_);
  overlay->add(*card);
  overlay->add_overlay(*check);
  // Lets a click on the tick go through to the card, so that corner selects the plan too.
  overlay->set_overlay_pass_through(*check, true);
  planCards_.push_back(card);
  planChecks_.push_back(check);
  // The whole card selects the plan.
  auto* tap =
      Gtk::make_managed<ui::TapArea>([this, index] { selectPlan(index); }, fieldText(plan, "name"));
  tap->setHandCursor(true);
  tap->add(*overlay);
  return tap;
}

void MembershipPage::renderPlans() {
  // get_children() returns its own list, so children can be taken out while looping. Removing
  // detaches a card and the delete frees it, which is why the two pointer vectors are cleared
  // right after.
  for (Gtk::Widget* child : cards_->get_children()) cards_->remove(*child), delete child;
  planCards_.clear();
  planChecks_.clear();
  for (int i = 0; i < static_cast<int>(plans_.size()); ++i) {
    cards_->pack_start(*buildPlanCard(plans_[i], i), Gtk::PACK_SHRINK);
  }
  cards_->show_all();
  // Applies the flags set before the call, as adding cards does not by itself move the strip.
  showArrows();
}

void MembershipPage::renderBenefits() {
  for (Gtk::Widget* child : benefitsGrid_->get_children()) {
    benefitsGrid_->remove(*child);
    delete child;
  }
  const int n = static_cast<int>(benefits_.size());
  // Runs one step past the last benefit to add the closing "更多敬请期待..." tile, so there are n + 1
  // tiles and at least one.
  for (int i = 0; i <= n; ++i) {
    auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    tile->get_style_context()->add_class("vip-benefit");
    tile->set_size_request(kVipTileWidth, kVipTileHeight);
    if (i < n) {
      auto* name = vipLabel(fieldText(benefits_[i], "name"), "vip-benefit-name");
      auto* description = vipLabel(fieldText(benefits_[i], "description"), "vip-benefit-desc");
      description->set_line_wrap(true);
      description->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      description->set_max_width_chars(1);
      tile->pack_start(*name, Gtk::PACK_SHRINK);
      tile->pack_start(*description, Gtk::PACK_SHRINK);
    } else {
      auto* more = vipLabel("更多敬请期待...", "vip-benefit-more");
      more->set_xalign(0.5);
      more->set_vexpand(true);
      tile->pack_start(*more, Gtk::PACK_EXPAND_WIDGET);
    }
    // Fills row by row: with five benefits, index 4 lands in column 1 of row 1, and the closing
    // tile, index 5, in column 2 beside it.
    benefitsGrid_->attach(*tile, i % kVipGridColumns, i / kVipGridColumns);
  }
  benefitTiles_ = n + 1;
  benefitsGrid_->show_all();
}

void MembershipPage::selectPlan(int index) {
  // An index outside the loaded plans is ignored and the current selection stays.
  if (index < 0 || index >= static_cast<int>(plans_.size())) return;
  selected_ = index;
  // Only the marks change, so the strip stays where it is.
  for (int i = 0; i < static_cast<int>(planCards_.size()); ++i) {
    auto style = planCards_[i]->get_style_context();
    if (i == selected_) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
    planChecks_[i]->set_visible(i == selected_);
  }
}

void MembershipPage::stripMoved() {
  auto adj = strip_->get_hadjustment();
  // Offset and both flags are replaced together from the real position, so the next arrow click
  // starts from where the strip is.
  scroll_ = planStripScrolled(adj->get_value(), adj->get_upper() - adj->get_page_size());
  showArrows();
}

// Shown and hidden without a new layout: a relayout of the strip would put it back at 0.
void MembershipPage::showArrows() {
  for (auto [button, on] :
       {std::pair{leftArrow_, scroll_.leftArrow}, std::pair{rightArrow_, scroll_.rightArrow}}) {
    // Opacity hides the arrow but keeps its place; being insensitive and unfocusable stops the
    // unseen button from answering clicks or the Tab key.
    button->set_opacity(on ? 1 : 0);
    button->set_sensitive(on);
    button->set_can_focus(on);
  }
}

void MembershipPage::jumpTo(double target) {
  auto adj = strip_->get_hadjustment();
  // GTK clamps the value to the scrollable range, so a target past either end stops there. If the
  // value changes, the signal has already run stripMoved() once, and the call below repeats it
  // with the same result.
  adj->set_value(target);
  // A jump to where the strip already is changes nothing, but the flags still follow it.
  stripMoved();
}

// Reads the content's own visible flag, which says whether a user has been shown and not whether
// the dialog is on screen.
bool MembershipPage::showsContent() const { return content_->get_visible(); }
// A hidden line reads as empty, whatever text the label still holds.
std::string MembershipPage::stateLine() const {
  return state_->get_visible() ? std::string(state_->get_text()) : std::string();
}
std::string MembershipPage::actionLabel() const { return action_->get_label(); }
// Asks the button itself instead of scroll_, so it reports what showArrows() last applied.
bool MembershipPage::leftArrowShown() const {
  return leftArrow_->get_sensitive() && leftArrow_->get_opacity() > 0;
}
bool MembershipPage::rightArrowShown() const {
  return rightArrow_->get_sensitive() && rightArrow_->get_opacity() > 0;
}
// The strip keeps the adjustment alive, so the reference is good for as long as the strip holds
// it.
Gtk::Adjustment& MembershipPage::stripAdjustment() { return *strip_->get_hadjustment().get(); }
// Counts the closing tile too: five benefits give 6.
int MembershipPage::benefitTiles() const { return benefitTiles_; }

// Returns the price and the struck-out original. The second is empty when showsOriginalPrice()
// declines it, and buildPlanCard() then leaves that label out; an index out of range gives two
// empty texts.
std::pair<std::string, std::string> MembershipPage::priceTexts(int index) const {
  if (index < 0 || index >= static_cast<int>(plans_.size())) return {"", ""};
  const nlohmann::json price = fieldOf(plans_[index], "price");
  const nlohmann::json original = fieldOf(plans_[index], "priceOriginal");
  return {jsonNumberText(price),
          showsOriginalPrice(price, original) ? jsonNumberText(original) : std::string()};
}

// The container is captured by reference, so it must still exist when the dialog builds its page.
std::shared_ptr<ui::DialogRoute> showMembershipDialog(Gtk::Widget& context,
                                                      core::Container& container) {
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute&) -> Gtk::Widget* {
        return Gtk::make_managed<MembershipPage>(container);
      },
      {.barrierDismissible = true, .maxWidth = kCoinDialogWidth, .maxHeight = kCoinDialogHeight});
}

}  // namespace me
