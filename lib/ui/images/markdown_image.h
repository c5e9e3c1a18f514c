// MarkdownImage: the picture of a Markdown image element.
//
// Decided once, when it is made: an address on the image CDN host shows at once; another
// http or https address shows only after a HEAD request says it is an image ("image/...")
// below 25 MiB; anything else (relative, asset, data, file addresses) never shows. While not
// shown it takes no space. Shown, it is a box of the given size with the picture (cover),
// a placeholder while loading, and "Error loading image: <src>" when loading fails; a tap
// opens the full-window image viewer unless the image is inside a link (the tap is the
// link's). `alt` is kept, not shown.
#pragma once

#include <gtkmm/bin.h>

#include <optional>
#include <string>

#include "core/async/task_scope.h"

namespace ui {

class NetworkImageView;

inline constexpr std::int64_t kMarkdownImageMaxBytes = 26214400;  // 25 MiB
inline constexpr const char* kImageErrorPrefix = "Error loading image: ";

class MarkdownImage : public Gtk::Bin {
 public:
  MarkdownImage(std::string src, std::string alt, std::optional<double> width,
                std::optional<double> height, bool insideLink);

  bool isHttp() const { return isHttp_; }
  bool isCdn() const { return isCdn_; }
  bool shown() const { return show_; }
  bool probing() const { return probing_; }  // the HEAD request is on its way
  const std::string& alt() const { return alt_; }
  NetworkImageView* image() const { return image_; }
  // What a tap does (tests): opens the viewer unless inside a link.
  void tap();

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  core::Task<void> probe();
  void reveal();

  std::string src_;
  std::string alt_;
  std::optional<double> width_;
  std::optional<double> height_;
  bool insideLink_;
  bool isHttp_ = false;
  bool isCdn_ = false;
  bool show_ = false;
  bool probing_ = false;
  NetworkImageView* image_ = nullptr;
  core::TaskScope tasks_;
};

}  // namespace ui
