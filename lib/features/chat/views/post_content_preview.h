// PostContentPreview: a shared post's title and the start of its body (plain text,
// Markdown or HTML), cut at 200 pixels with a fade into the card when the body is longer.
// The rest is read on the post page.
#pragma once

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <optional>
#include <string>

#include "ui/theme/palette.h"

namespace Gtk {
class DrawingArea;
}

namespace ui {
class MaxSizeBin;
}

namespace chat {

inline constexpr char kPostPlainText[] = "1";
inline constexpr char kPostMarkdown[] = "2";
inline constexpr char kPostNoBody[] = "3";
inline constexpr char kPostHtml[] = "4";
inline constexpr char kUnsupportedPostText[] = "版本过旧，不支持文章格式。";
inline constexpr int kPostPreviewMaxHeight = 200;
inline constexpr int kPostFadeHeight = 30;

class PostContentPreview : public Gtk::Overlay {
 public:
  PostContentPreview(const std::string& content, const std::string& title,
                     const std::string& contentType);

  Gtk::Label& title() { return title_; }
  // The body's widget; null for "3".
  Gtk::Widget* body() const { return body_; }
  // Decided once, right after the preview is first shown.
  bool overflowing() const { return overflowing_; }
  bool overflowChecked() const { return checked_; }
  // The colour the fade runs into (the card's background; default: the palette's surface).
  void setFadeColor(ui::Argb color);

 protected:
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void queueCheck();
  void checkOverflow();

  ui::MaxSizeBin* cap_ = nullptr;
  Gtk::Label title_;
  Gtk::Widget* body_ = nullptr;
  Gtk::DrawingArea* fade_ = nullptr;
  bool overflowing_ = false;
  bool checked_ = false;
  bool checkQueued_ = false;
  bool allocated_ = false;
  std::optional<ui::Argb> fadeColor_;
};

}  // namespace chat
