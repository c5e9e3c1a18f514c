// Driving WebdavBrowserPage in tests: waiting for listings, tapping rows by name, answering
// the download question and reading the download folder.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <string>
#include <vector>

#include "features/files/views/webdav_browser_page.h"
#include "tests/features/files/webdav_test_env.h"

namespace webdavtest {

inline std::vector<std::string> shownNames(const files::WebdavBrowserPage& page) {
  std::vector<std::string> out;
  for (const auto& e : page.shownEntries()) out.push_back(e.name);
  return out;
}

inline bool showsName(const files::WebdavBrowserPage& page, const std::string& name) {
  const auto names = shownNames(page);
  return std::find(names.begin(), names.end(), name) != names.end();
}

inline std::string readWhole(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
  std::string out(text, length);
  g_free(text);
  return out;
}

inline std::vector<std::string> folderNames(const std::string& dir) {
  std::vector<std::string> out;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) out.push_back(n);
    g_dir_close(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class BrowserTest : public WebdavUiTest {
 protected:
  files::WebdavBrowserPage& open(const std::string& url, const std::string& user,
                                 const std::string& password, const std::string& root) {
    page_ = Gtk::make_managed<files::WebdavBrowserPage>(url, user, password, root);
    page_->set_size_request(600, 480);
    show(*page_);
    return *page_;
  }
  // Until the page left "连接中..." or shows a listing of `path`.
  bool waitListing(const std::string& path) {
    return testsupport::runLoopUntil([&] {
      return page_->currentPath() == path && page_->statusText() != files::kWebdavConnecting;
    });
  }
  bool waitStatus(const std::string& text) {
    return testsupport::runLoopUntil([&] { return page_->statusText() == text; });
  }
  // The row of that name, as the user taps it.
  void tapRow(const std::string& name) {
    uitest::settle();
    Gtk::Widget* label = uitest::findWidget(*page_, [&](Gtk::Widget& w) {
      auto* l = dynamic_cast<Gtk::Label*>(&w);
      return l && l->get_text() == name && l->get_mapped();
    });
    ASSERT_NE(label, nullptr) << name;
    Gtk::Widget* w = label;
    while (w && !dynamic_cast<Gtk::Button*>(w)) w = w->get_parent();
    ASSERT_NE(w, nullptr) << name;
    static_cast<Gtk::Button*>(w)->clicked();
  }
  // Clicks the button of that label in the open question; a question that is closing (hidden,
  // destroyed a turn later) does not count.
  void answer(const std::string& label) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      auto* button = dynamic_cast<Gtk::Button*>(uitest::findWidget(window(), [&](Gtk::Widget& w) {
        auto* b = dynamic_cast<Gtk::Button*>(&w);
        return b && b->get_mapped() &&
               (b->get_label() == label || uitest::findLabel(*b, label) != nullptr);
      }));
      if (button) button->clicked();
      return button != nullptr;
    })) << label;
  }
  // Taps the file and answers "确定".
  void download(const std::string& name) {
    tapRow(name);
    answer("确定");
  }
  bool waitSaved(const std::string& name) {
    return testsupport::runLoopUntil([&] {
      const auto names = folderNames(downloads_);
      return std::find(names.begin(), names.end(), name) != names.end();
    });
  }
  bool waitIdle() {
    return testsupport::runLoopUntil([&] {
      for (const auto& e : page_->shownEntries()) {
        if (page_->progressOf(e.path)) return false;
      }
      return true;
    });
  }

  files::WebdavBrowserPage* page_ = nullptr;
};

}  // namespace webdavtest
