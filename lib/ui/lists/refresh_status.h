// The statuses of a pull-to-refresh list's header and load-more footer.
#pragma once

#include <functional>

namespace ui {

enum class HeaderStatus { idle, pulling, refreshing, completed, failed };
enum class FooterStatus { idle, canLoad, loading, noMore, failed };

// Carries both statuses; views listen to it. Main loop only.
class RefreshController {
 public:
  HeaderStatus header() const { return header_; }
  FooterStatus footer() const { return footer_; }
  void setHeader(HeaderStatus s);
  void setFooter(FooterStatus s);
  void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }

 private:
  HeaderStatus header_ = HeaderStatus::idle;
  FooterStatus footer_ = FooterStatus::idle;
  std::function<void()> onChange_;
};

}  // namespace ui
