// AgentCardItemView: one item of an agent card. A text item is drawn like the body of a
// Markdown message (the app's Markdown configuration, 8 above and below), split at blank
// lines outside code fences so that a growing text redraws only its last block; a surface
// item follows its surface's definition and draws the surface view in the blue-seeded
// scheme with the surface's own theme colours.
//
//   auto* view = Gtk::make_managed<agent_cards::AgentCardItemView>(item, controller);
//   view->setText(newText);   // a text item that grew
#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/agent_cards/agent_card_bubble.h"

namespace agent_cards {

class A2uiSurfaceView;

// The blocks a shown text is drawn in: cut before a line that follows a blank line, outside
// fenced code and not indented (so list items and code keep their block).
std::vector<std::string> textSegments(const std::string& text);

class AgentCardItemView : public Gtk::Box {
 public:
  AgentCardItemView(const AgentCardItem& item, a2ui::SurfaceController& controller);
  ~AgentCardItemView() override;

  // A text item's new text (trimmed here); only segments that changed are drawn again.
  void setText(const std::string& text);
  bool isSurface() const { return surfaceView_ != nullptr; }
  const std::string& surfaceId() const { return surfaceId_; }
  // Segments drawn anew so far (tests, benchmarks).
  int segmentsBuilt() const { return segmentsBuilt_; }
  A2uiSurfaceView* surfaceView() const { return surfaceView_; }

 private:
  void showDefinition(const a2ui::DefinitionRef& definition);

  std::string surfaceId_;
  std::vector<std::string> segments_;
  std::vector<Gtk::Widget*> segmentWidgets_;
  A2uiSurfaceView* surfaceView_ = nullptr;
  std::string schemeClass_;
  core::Subscription definitionSub_;
  int segmentsBuilt_ = 0;
};

}  // namespace agent_cards
