// The message dialogs' world: the message actions' (a signed-in session against the
// stand-in, a window, the toast overlay), with the stand-in's address book, and helpers
// to find the dialog on top and its rows.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "features/contacts/address_book_cache.h"
#include "tests/features/chat/message_actions/actions_test_env.h"
#include "tests/support/standin_contacts.h"
#include "ui/common/tap_area.h"

namespace dialogstest {

class DialogsTest : public actionstest::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    if (IsSkipped()) return;
    contacts_ = std::make_unique<standin::ContactsStandin>(*service_);
  }
  void TearDown() override {
    ActionsTest::TearDown();
    contacts::clearAddressBookCache();
    contacts_.reset();
  }

  template <class W>
  W* topDialogWidget() {
    auto q = question();
    if (!q || !q->content()) return nullptr;
    return dynamic_cast<W*>(
        uitest::findWidget(*q->content(), [](Gtk::Widget& w) { return dynamic_cast<W*>(&w); }));
  }

  std::size_t openDialogCount() {
    uitest::settle();
    return ui::openDialogs(*content_).size();
  }

  std::unique_ptr<standin::ContactsStandin> contacts_;
};

// {id, name} entries with ids prefix + 1, 2, ...
inline std::vector<standin::BookEntry> bookEntries(const std::string& prefix,
                                                   const std::vector<std::string>& names) {
  std::vector<standin::BookEntry> out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.push_back({prefix + std::to_string(i + 1), names[i]});
  }
  return out;
}

}  // namespace dialogstest
