/*
 * Builds the rows of two paged lists of reward records, one for posts and one for comments. Both
 * lists fetch a page, then wrap each JSON record in a shared row frame that shows sender, time and
 * amount, and put their own text into the frame's text box. A tap goes through one helper that may
 * close the surrounding dialog before opening the post. For comments, the list owns the set of
 * expanded positions and each text widget reports its toggles back, so a row built again later
 * gets the same look.
 */
#include "features/community/views/reward_lists.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/state/container.h"
#include "features/community/reward_records.h"
#include "features/community/views/board_post_list_view.h"
#include "features/community/views/my_lists_css.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/format/dates.h"

namespace community {

namespace {

constexpr int kRewardAvatarSize = 20;
constexpr int kRewardDialogMode = 1;
constexpr int kRewardDividerInset = 15;

// The three readers below never throw on odd records: a missing key, a wrong type or a map that is
// no object gives an empty value.
std::string rewardText(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return {};
  auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts JSON integers only: 3 gives 3, while 3.5 and \"3\" both give 0.
std::int64_t rewardInt(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return 0;
  auto it = map.find(key);
  return it != map.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Returns a reference into `map`, or to a shared empty object that lives for the whole program.
// Calls can therefore be chained without null checks, but the result must not outlive `map`.
const nlohmann::json& rewardObject(const nlohmann::json& map, const char* key) {
  static const nlohmann::json kNone = nlohmann::json::object();
  if (!map.is_object()) return kNone;
  auto it = map.find(key);
  return it != map.end() && it->is_object() ? *it : kNone;
}

Gtk::Label* rewardLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// Opens the rewarded post; in the dialog, the dialog that holds `row` closes as well.
void openRewardedPost(core::Container& container, Gtk::Widget& row, int mode,
                      std::int64_t postId) {
  if (mode == kRewardDialogMode) {
    auto dialogs = ui::openDialogs(row);
    // Searches from the last dialog back and pops only the first one whose content is the row or
    // holds it; other dialogs stay open.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
      Gtk::Widget* content = (*it)->content();
      if (content && (content == &row || row.is_ancestor(*content))) {
        (*it)->pop();
        break;
      }
    }
  }
  // Uses only the container and the copied id, because the pop above may already have destroyed
  // the row.
  openBoardPost(container, postId);
}

// The row's frame: the column at the left, the amount at the right, the divider below; a
// click anywhere opens the post.
class RewardRow : public Gtk::Box {
 public:
  // The record is read only during construction, so the row keeps no reference to it.
  RewardRow(const nlohmann::json& record, std::function<void(Gtk::Widget&)> open)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    get_style_context()->add_class("reward-row");
    tap_.setOnTap([this, open = std::move(open)] { open(*this); });
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->get_style_context()->add_class("reward-row-body");
    column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    // Without a sender object the row is still built, with an empty avatar address and an empty
    // name.
    const nlohmann::json& sender = rewardObject(record, "sender");
    auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    who->pack_start(*ui::buildAvatar(rewardText(sender, "avatar_url"), kRewardAvatarSize),
                    Gtk::PACK_SHRINK);
    who->pack_start(*rewardLabel(rewardText(sender, "nickname"), "reward-sender"), Gtk::PACK_SHRINK);
    column_->pack_start(*who, Gtk::PACK_SHRINK);
    textBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    // The fixed width matches the one fitRewardText() measures with; if they differ, the chosen
    // size and the cut no longer match what is drawn.
    textBox_->set_size_request(kRewardTextWidth, -1);
    textBox_->set_halign(Gtk::ALIGN_START);
    column_->pack_start(*textBox_, Gtk::PACK_SHRINK);
    column_->pack_start(
        *rewardLabel(ui::formatRelativeTime(rewardInt(record, "createTime")), "reward-time"),
        Gtk::PACK_SHRINK);
    line->pack_start(*column_, Gtk::PACK_EXPAND_WIDGET);
    // The key is checked first because operator[] on a const JSON object must not be used with a
    // missing key. A record without the amount passes a null value on.
    const RewardAmountLook look = rewardAmountLook(record.is_object() && record.contains("recvAmount")
                                                       ? record["recvAmount"]
                                                       : nlohmann::json());
    auto* amount = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    amount->get_style_context()->add_class("reward-amount-box");
    if (look.gain) amount->get_style_context()->add_class("gain");
    amount_ = rewardLabel(look.text, "reward-amount");
    amount->pack_start(*amount_, Gtk::PACK_SHRINK);
    // Number and unit are aligned on their baselines, so they sit on one line of text even if
    // their styles give them different sizes.
    auto* unit = rewardLabel("金币", "reward-unit");
    unit->set_valign(Gtk::ALIGN_BASELINE);
    amount_->set_valign(Gtk::ALIGN_BASELINE);
    amount->pack_start(*unit, Gtk::PACK_SHRINK);
    amount->set_valign(Gtk::ALIGN_CENTER);
    line->pack_end(*amount, Gtk::PACK_SHRINK);
    tap_.add(*line);
    pack_start(tap_, Gtk::PACK_SHRINK);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    divider->get_style_context()->add_class("reward-divider");
    divider->set_margin_start(kRewardDividerInset);
    divider->set_margin_end(kRewardDividerInset);
    pack_start(*divider, Gtk::PACK_SHRINK);
  }

  Gtk::Box& textBox() { return *textBox_; }

 private:
  ui::TapArea tap_;
  Gtk::Box* column_ = nullptr;
  Gtk::Box* textBox_ = nullptr;
  Gtk::Label* amount_ = nullptr;
};

// An absolute size is in device units, not points, and Pango counts it in steps of 1/PANGO_SCALE:
// size 14 becomes 14 * 1024 = 14336. The attribute has no range set, so it covers the whole text,
// and the new list replaces the previous one.
void setRewardTextSize(Gtk::Label& label, int size) {
  Pango::AttrList attrs;
  Pango::Attribute attr = Pango::Attribute::create_attr_size_absolute(size * PANGO_SCALE);
  attrs.insert(attr);
  label.set_attributes(attrs);
}

// A comment's text in its row: shrunk to fit, cut with "展开", or in full with "收起".
class CommentRewardText : public Gtk::Box {
 public:
  CommentRewardText(std::string text, bool expanded, std::function<void(bool)> toggle)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2),
        text_(std::move(text)),
        expanded_(expanded),
        toggle_(std::move(toggle)) {
    get_style_context()->add_class("reward-comment");
    label_.set_text(text_);
    label_.get_style_context()->add_class("reward-comment-text");
    label_.set_xalign(0);
    label_.set_line_wrap(true);
    label_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Keeps a long comment from asking for its full natural width; the label takes the width of
    // the text box and wraps there.
    label_.set_max_width_chars(1);
    label_.set_ellipsize(Pango::ELLIPSIZE_END);
    pack_start(label_, Gtk::PACK_SHRINK);
    link_.set_relief(Gtk::RELIEF_NONE);
    link_.set_halign(Gtk::ALIGN_START);
    link_.get_style_context()->add_class("reward-toggle");
    // The widget changes itself first and then tells the list. The list calls setExpanded() back
    // with the same value, which returns at once, so the two do not loop.
    link_.signal_clicked().connect([this] {
      setExpanded(!expanded_);
      toggle_(expanded_);
    });
    pack_start(link_, Gtk::PACK_SHRINK);
    // Keeps a parent's show_all() from revealing the link on a comment that fits; layOut() alone
    // shows or hides it.
    link_.set_no_show_all(true);
    layOut();
  }

  // Does not call toggle_, so the list can use it to push a state into the row without getting a
  // report back.
  void setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    layOut();
  }

 private:
  void layOut() {
    const int lines = expanded_ ? kRewardExpandedLines : kRewardCollapsedLines;
    // Measures with the label's own Pango context, so the result rests on the font settings the
    // label draws with.
    fit_ = fitRewardText(label_.get_pango_context(), text_, kRewardTextWidth, lines);
    setRewardTextSize(label_, fit_.size);
    // The line limit works only because the label both wraps and ellipsizes. Collapsed it is 2
    // lines, expanded 99.
    label_.set_lines(lines);
    // An expanded text gets its link whatever fit_.cut says, so it can be folded again. A
    // collapsed one gets a link only when text was cut off; a short comment shows none.
    if (expanded_) {
      link_.set_label("收起");
      link_.show();
    } else if (fit_.cut) {
      link_.set_label("展开");
      link_.show();
    } else {
      link_.hide();
    }
  }

  std::string text_;
  bool expanded_;
  std::function<void(bool)> toggle_;
  Gtk::Label label_;
  Gtk::Button link_;
  RewardTextFit fit_{kRewardTextLargest, false};
};

}  // namespace

PostRewardList::PostRewardList(core::Container& container, int mode)
    : container_(container), mode_(mode) {
  ensureMyListsCss();
  get_style_context()->add_class("reward-list");
}

// The page size is ignored, as loadPostRewards() takes only the page number.
core::Task<PostRewardList::Rows> PostRewardList::fetchPage(int page, int) {
  return loadPostRewards(page);
}

Gtk::Widget* PostRewardList::buildRow(const nlohmann::json& item, size_t) {
  // Copied out now, so the tap handler holds a plain number and not a reference into the item.
  const std::int64_t postId = rewardInt(rewardObject(item, "post"), "id");
  auto* row = new RewardRow(item, [this, postId](Gtk::Widget& w) {
    openRewardedPost(container_, w, mode_, postId);
  });
  auto* title = rewardLabel(rewardText(rewardObject(item, "post"), "title"), "reward-title");
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_single_line_mode(true);
  // With the ellipsis this lets a long title shrink to the text box instead of widening the row.
  title->set_max_width_chars(1);
  row->textBox().pack_start(*title, Gtk::PACK_SHRINK);
  return row;
}

CommentRewardList::CommentRewardList(core::Container& container, int mode)
    : container_(container), mode_(mode) {
  ensureMyListsCss();
  get_style_context()->add_class("reward-list");
}

core::Task<CommentRewardList::Rows> CommentRewardList::fetchPage(int page, int) {
  return loadCommentRewards(page);
}

// Records the choice before looking for the row, so it holds even when no row exists at that
// index. Setting the same value twice changes nothing.
void CommentRewardList::setExpanded(int index, bool expanded) {
  if (expanded) {
    expanded_.insert(index);
  } else {
    expanded_.erase(index);
  }
  // A row in view shows the change now; the others when they are made.
  auto* row = dynamic_cast<RewardRow*>(rowWidget(index));
  // Null when the index has no row widget, or has one of another type.
  if (!row) return;
  for (Gtk::Widget* child : row->textBox().get_children()) {
    if (auto* text = dynamic_cast<CommentRewardText*>(child)) text->setExpanded(expanded);
  }
}

Gtk::Widget* CommentRewardList::buildRow(const nlohmann::json& item, size_t index) {
  const nlohmann::json& comment = rewardObject(item, "comment");
  const std::int64_t postId = rewardInt(comment, "postId");
  auto* row = new RewardRow(item, [this, postId](Gtk::Widget& w) {
    openRewardedPost(container_, w, mode_, postId);
  });
  const int position = static_cast<int>(index);
  // The starting look comes from the set: after position 3 was expanded, a row built again at
  // index 3 starts expanded. The handler captures the position, not the comment's id.
  auto* text = Gtk::make_managed<CommentRewardText>(
      rewardText(comment, "content"), expanded_.count(position) > 0,
      [this, position](bool on) { setExpanded(position, on); });
  row->textBox().pack_start(*text, Gtk::PACK_SHRINK);
  return row;
}

}  // namespace community
