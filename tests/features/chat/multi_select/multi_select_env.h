// Multi-select's world: the message menus' one (stand-in histories and actions, the window,
// the toasts, the real menus) with the mode, the rows' check box, the bar and the batch
// recall's answer installed as at start-up.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "features/chat/multi_select.h"
#include "features/chat/multi_select_bar.h"
#include "features/chat/selected_messages.h"
#include "features/chat/views/chat_page_slots.h"
#include "tests/features/chat/message_menus/menu_test_env.h"

namespace multiselecttest {

inline constexpr char kBatchRecallPath[] = "v1/msg/recall-msg-batch";

class MultiSelectTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (IsSkipped()) return;
    chat::installMultiSelect();
  }
  void TearDown() override {
    if (testsupport::haveDisplay()) chat::chatPageSlots() = {};
    MenuTest::TearDown();
  }

  std::shared_ptr<chat::SelectedMessagesNotifier> selection() {
    return container_->get(chat::selectedMessagesProvider);
  }
  bool mode() { return container_->get(chat::multiSelectModeProvider)->get(); }
  std::vector<std::string> selectedIds() {
    std::vector<std::string> ids;
    for (const auto& m : selection()->state()) ids.push_back(m.msgId);
    return ids;
  }

  // The bar as the chat page shows it, through its slot.
  chat::MultiSelectBar& bar() {
    auto& slot = chat::chatPageSlots().multiSelectBar;
    EXPECT_TRUE(static_cast<bool>(slot));
    auto* bar = dynamic_cast<chat::MultiSelectBar*>(slot(*container_, chat::ChatRef{}));
    content_->pack_start(*bar, Gtk::PACK_EXPAND_WIDGET);
    bar->show_all();
    uitest::settle();
    return *bar;
  }

  // 多选 on the first message, the check box on the others.
  void tick(const std::vector<core::MessageItem>& messages) {
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (i == 0 && !mode()) {
        chat::messageMenuSlots().startMultiSelectWith(*container_, messages[i]);
      } else {
        chat::rowSlots().onRowCheckboxChanged(*container_, messages[i], true);
      }
    }
  }
  // The listed items of the open peer chat with these ids.
  std::vector<core::MessageItem> listed(const std::vector<std::string>& ids) {
    std::vector<core::MessageItem> out;
    for (const auto& id : ids) {
      auto ref = shown(id);
      EXPECT_TRUE(ref) << id;
      if (ref) out.push_back(*ref);
    }
    return out;
  }
};

}  // namespace multiselecttest
