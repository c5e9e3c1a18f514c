/*
 * Draws one card item either as a surface or as a column of Markdown blocks, chosen once in the
 * constructor by whether the item has a surface id. For a surface, every definition first settles
 * the style class and then goes on to the surface view. For text, setText splits the text and
 * keeps the widgets of the leading blocks that did not change. segments_ and segmentWidgets_ match
 * index for index after each call.
 */
#include "features/agent_cards/views/agent_card_item_view.h"

#include "features/agent_cards/views/a2ui_surface_view.h"
#include "features/agent_cards/views/agent_card_theme.h"
#include "ui/common/discard.h"
#include "ui/text/markdown_view.h"
#include "ui/theme/palette.h"

namespace agent_cards {

namespace {

bool cardDark() { return ui::appliedPaletteMode() == ui::ChatThemeMode::dark; }

bool isFenceLine(const std::string& line) {
  // Up to three leading spaces still make a fence; from four on the line is indented code in
  // Markdown.
  const auto first = line.find_first_not_of(' ');
  if (first == std::string::npos || first > 3) return false;
  return line.compare(first, 3, "```") == 0 || line.compare(first, 3, "~~~") == 0;
}

bool isBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

std::vector<std::string> textSegments(const std::string& text) {
  std::vector<std::string> segments;
  std::string current;
  bool inFence = false;
  bool previousBlank = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const bool lastLine = end == std::string::npos;
    if (lastLine) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const bool blank = isBlankLine(line);
    const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // Blank lines stay at the end of the block before them, so the segments joined give the text
    // back. "a\n\nb" becomes "a\n\n" and "b", while "a\n\n  b" stays whole because its last line
    // is indented.
    if (!inFence && previousBlank && !blank && !indented && !current.empty()) {
      segments.push_back(std::move(current));
      current.clear();
    }
    current += line;
    if (!lastLine) current += '\n';
    if (isFenceLine(line)) inFence = !inFence;
    previousBlank = blank && !inFence;
    pos = lastLine ? text.size() : end + 1;
  }
  if (!current.empty()) segments.push_back(std::move(current));
  return segments;
}

AgentCardItemView::AgentCardItemView(const AgentCardItem& item,
                                     a2ui::SurfaceController& controller)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  addAgentCardCss();
  set_halign(Gtk::ALIGN_FILL);
  show();
  if (item.surfaceId) {
    surfaceId_ = *item.surfaceId;
    surfaceView_ = Gtk::make_managed<A2uiSurfaceView>(controller, surfaceId_);
    pack_start(*surfaceView_, Gtk::PACK_SHRINK);
    surfaceView_->show();
    definitionSub_ = controller.listenDefinition(
        surfaceId_, [this](const a2ui::DefinitionRef& d) { showDefinition(d); });
    showDefinition(controller.definition(surfaceId_));
    return;
  }
  setText(item.text ? *item.text : std::string());
}

// The definition callback holds a bare this, so the subscription ends before the members it uses
// go away.
AgentCardItemView::~AgentCardItemView() { definitionSub_.reset(); }

void AgentCardItemView::showDefinition(const a2ui::DefinitionRef& definition) {
  // Without a definition the theme is a null JSON value, which gives the base scheme.
  const SurfaceScheme scheme =
      surfaceScheme(definition ? definition->theme : nlohmann::json(), cardDark());
  const std::string cls = schemeClass(scheme);
  // The old class must go when a new one comes, or the rules of both schemes would apply at once.
  if (cls != schemeClass_) {
    auto ctx = surfaceView_->get_style_context();
    if (!schemeClass_.empty()) ctx->remove_class(schemeClass_);
    ctx->add_class(cls);
    schemeClass_ = cls;
  }
  surfaceView_->showDefinition(definition);
}

void AgentCardItemView::setText(const std::string& text) {
  if (surfaceView_) return;
  const std::string shown = shownText(AgentCardItem{.text = text});
  std::vector<std::string> next = shown.empty() ? std::vector<std::string>{} : textSegments(shown);
  // Counts the unchanged leading blocks. From {"A\n\n", "B"} to {"A\n\n", "B c"} it stops at 1, so
  // just the second block is built again.
  std::size_t same = 0;
  while (same < next.size() && same < segments_.size() && next[same] == segments_[same]) ++same;
  // Runs from the last widget down to index `same`; the test comes before the decrement takes
  // effect, so the unsigned index is never used below zero.
  for (std::size_t i = segmentWidgets_.size(); i-- > same;) {
    ui::discardChild(*this, *segmentWidgets_[i]);
  }
  segmentWidgets_.resize(same);
  for (std::size_t i = same; i < next.size(); ++i) {
    auto* body = Gtk::make_managed<ui::MarkdownBody>(next[i], cardDark());
    pack_start(*body, Gtk::PACK_SHRINK);
    body->show();
    segmentWidgets_.push_back(body);
    ++segmentsBuilt_;
  }
  segments_ = std::move(next);
  // A text with nothing to draw takes no room at all (no margins either).
  if (segments_.empty()) {
    get_style_context()->remove_class("agent-card-text");
  } else {
    get_style_context()->add_class("agent-card-text");
  }
}

}  // namespace agent_cards
