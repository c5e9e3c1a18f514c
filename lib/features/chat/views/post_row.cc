/*
 * Turns a shared community post into a chat row and opens the post's page from it. buildPostCard
 * is the entry point: it makes a PostCard when a chat is open, caps its width and hands it to the
 * message menu. The card stacks the content preview over a tappable detail row, and a tap there
 * runs openPostDetail with the post id the card was given. That function parses the id and then
 * writes two home providers, the cover's arguments and the cover itself, so card and page are
 * linked through the container's state and not by a direct call.
 */
#include "features/chat/views/post_row.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <charconv>
#include <optional>

#include "app/nav/nav_state.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/views/post_content_preview.h"
#include "features/chat/views/row_slots.h"
#include "features/conversations/current_chat.h"
#include "ui/common/draw.h"
#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"
#include "ui/common/tap_area.h"

namespace chat {

namespace {

constexpr int kCardTop = 4;
constexpr int kLinkTop = 10;
constexpr int kPostArrowSize = 14;
constexpr double kArrowStroke = 1.6;

std::string cardCss(const ui::AppPalette&) {
  return ".post-card { background-color: @cardBackground; border-radius: 4px; "
         "padding: 8px 12px; }\n"
         ".post-card-link { color: @accent; font-size: 14px; }\n";
}

// A small chevron pointing forward, in the secondary text colour.
class ForwardArrow : public Gtk::DrawingArea {
 public:
  ForwardArrow() {
    set_size_request(kPostArrowSize, kPostArrowSize);
    set_valign(Gtk::ALIGN_CENTER);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The points are fractions of the allocated size, so the chevron scales with its area. At 14
    // by 14 it runs from (5.3, 3.5) over the tip (8.8, 7) to (5.3, 10.5).
    const double w = get_allocated_width(), h = get_allocated_height();
    ui::setSourceArgb(cr->cobj(), ui::palette().textMuted);
    cr->set_line_width(kArrowStroke);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->move_to(w * 0.38, h * 0.25);
    cr->line_to(w * 0.63, h * 0.5);
    cr->line_to(w * 0.38, h * 0.75);
    cr->stroke();
    return true;
  }
};

// The whole text as a decimal number, or none.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no leading spaces and stops at the first character that does not fit, so the
  // end check is what rejects "12a". A number too large for 64 bits comes back as an error code,
  // while "-5" passes as a number.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

PostCard::PostCard(core::Container& container, const std::string& postContent,
                   const std::string& postTitle, const std::string& postContentType,
                   const std::string& postId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ui::ensureKitCss("chat-post-card", cardCss);
  get_style_context()->add_class("post-card");
  preview_ = Gtk::make_managed<PostContentPreview>(postContent, postTitle, postContentType);
  preview_->set_halign(Gtk::ALIGN_FILL);
  pack_start(*preview_, Gtk::PACK_SHRINK);

  // The id is copied into the tap handler, but the container is held by reference and has to
  // outlive the card.
  link_ = Gtk::make_managed<ui::TapArea>(
      [&container, postId] { openPostDetail(container, postId); }, kPostDetailText);
  link_->set_margin_top(kLinkTop);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* text = Gtk::make_managed<Gtk::Label>(kPostDetailText);
  text->get_style_context()->add_class("post-card-link");
  row->pack_start(*text, Gtk::PACK_SHRINK);
  row->pack_end(*Gtk::make_managed<ForwardArrow>(), Gtk::PACK_SHRINK);
  link_->add(*row);
  pack_start(*link_, Gtk::PACK_SHRINK);
  show_all();
}

Gtk::Widget* buildPostCard(core::Container& container, const std::string& postContent,
                           const std::string& postTitle, const std::string& postContentType,
                           const std::string& postId, const core::MessageItem& message) {
  if (!conversations::currentChat(container)) return Gtk::make_managed<Gtk::Box>();
  // The width cap sits on a bin around the card, because the card fills its preview across
  // whatever width it gets.
  auto* cap = Gtk::make_managed<ui::MaxSizeBin>(kPostCardMaxWidth);
  cap->set_margin_top(kCardTop);
  cap->set_halign(Gtk::ALIGN_START);
  cap->add(
      *Gtk::make_managed<PostCard>(container, postContent, postTitle, postContentType, postId));
  cap->show_all();
  return withMessageMenu(container, cap, message);
}

void openPostDetail(core::Container& container, const std::string& postId) {
  if (postId.empty()) return;
  const auto id = wholeNumber(postId);
  if (!id) {
    core::appLog("文章ID无效: " + postId);
    return;
  }
  // The arguments are set before the cover, so whatever reacts to the cover change already finds
  // the new postId. The other way round it could read the arguments of an earlier post.
  container.get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"postId", *id}});
  container.get(app::homeCoverProvider)->set(app::HomeCover::post);
}

}  // namespace chat
