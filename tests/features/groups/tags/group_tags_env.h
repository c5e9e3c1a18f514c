// The tag pages against the stand-in: the member pages' environment (the group's member
// list serves the relate picker) with the tag endpoints and a window wide enough for the
// modal pages. The viewer's level in the group is set on its ChatInfo.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/group.pb.h"
#include "features/chat/chat_info.h"
#include "features/groups/group_tags.h"
#include "features/groups/views/group_tag_dialogs.h"
#include "features/groups/views/group_tag_list_page.h"
#include "features/groups/views/group_tag_members_page.h"
#include "features/groups/views/group_tag_parts.h"
#include "tests/features/groups/members/members_env.h"
#include "tests/features/groups/group_snapshots.h"
#include "tests/support/standin_group_members.h"
#include "tests/support/standin_group_tags.h"
#include "tests/ui/support/ui_test.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/reorderable_list.h"

namespace tagstest {

using namespace std::chrono_literals;

inline constexpr char kGroup[] = "g-300";

class GroupTagsTest : public memberstest::GroupMembersTest {
 protected:
  void SetUp() override {
    GroupMembersTest::SetUp();
    if (IsSkipped()) return;
    tags_ = std::make_unique<standin::GroupTagsStandin>(*service_);
    tags_->setMemberLookup([](const std::string& groupId, const std::string& userId) {
      return std::optional<proto::GroupMember>(standin::groupMember(groupId, userId, "用户" + userId));
    });
    setLevel(100);
    // The tag pages are 400 wide: a wider window than the side pages'.
    window_ = std::make_unique<uitest::TestWindow>(600, 760);
    host_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    host_->set_size_request(600, 760);
    window_->setContent(*host_);
    uitest::settle();
  }

  void TearDown() override {
    GroupMembersTest::TearDown();
    tags_.reset();
  }

  void setLevel(int level) {
    chat::ChatInfo info = notifier(kGroup)->state();
    info.chatId = kGroup;
    info.chatType = proto::CT_GROUP;
    info.myLevel = level;
    chat::updateChatInfo(*notifier(kGroup), info);
  }

  static std::vector<standin::StandinTag> numberedTags(int count, const std::string& prefix = "标签") {
    std::vector<standin::StandinTag> list;
    for (int i = 0; i < count; ++i) {
      list.push_back({i + 1, prefix + std::to_string(i + 1), "#F44336", "", count - i});
    }
    return list;
  }
  // A list answer holding these ids, named "标签<id>".
  static std::string listBody(const std::vector<int>& ids) {
    nlohmann::json rows = nlohmann::json::array();
    for (int id : ids) {
      rows.push_back({{"id", id}, {"tag", "标签" + std::to_string(id)}, {"color", ""}, {"desc", ""},
                      {"sort", 0}});
    }
    return standin::jsonEnvelope({{"list", rows}});
  }

  // The pages by their place on the dialog stack (0 the list page), looked up afresh each
  // time: a page an answer closes is gone.
  template <class Page>
  Page* dialogAt(std::size_t index) {
    uitest::settle();
    auto open = ui::openDialogs(*host_);
    if (index >= open.size() || !open[index]->content()) return nullptr;
    return dynamic_cast<Page*>(open[index]->content());
  }
  std::size_t dialogCount() {
    uitest::settle();
    return ui::openDialogs(*host_).size();
  }
  groups::GroupTagListPage* listPage() { return dialogAt<groups::GroupTagListPage>(0); }

  groups::GroupTagListPage* openList() {
    const std::size_t before = requestsTo(standin::kGroupTagListEndpoint);
    groups::GroupTagListPage::show(*host_, *container_, kGroup);
    EXPECT_TRUE(waitFor([&] {
      return requestsTo(standin::kGroupTagListEndpoint) > before && listPage() &&
             !listPage()->loading();
    }));
    return listPage();
  }
  std::vector<std::string> shownTags() {
    std::vector<std::string> names;
    if (auto* page = listPage()) {
      for (const auto& t : page->tags()) names.push_back(t.tag);
    }
    return names;
  }

  bool waitToastStarting(const std::string& prefix) {
    return waitFor([&] {
      for (const auto& t : toastTexts()) {
        if (t.rfind(prefix, 0) == 0 && t.size() > prefix.size()) return true;
      }
      return false;
    });
  }
  // The last body as sent, keys in their order.
  std::string lastBody(const char* path) {
    auto sent = service_->requestsTo(path);
    return sent.empty() ? std::string() : sent.back().body;
  }
  // The order the last sort call sent, as (tag id, weight) texts.
  std::vector<std::pair<std::string, std::string>> sentOrder() {
    std::vector<std::pair<std::string, std::string>> order;
    const nlohmann::json body = lastJson(standin::kGroupTagSortEndpoint);
    if (!body.is_object() || !body.contains("sort") || !body["sort"].is_string()) return order;
    EXPECT_EQ(body.value("groupId", ""), kGroup);
    for (const auto& e : nlohmann::json::parse(body["sort"].get<std::string>())) {
      EXPECT_TRUE(e["groupId"].is_string() && e["tagId"].is_string() && e["sort"].is_string());
      EXPECT_EQ(e.value("groupId", ""), kGroup);
      order.emplace_back(e.value("tagId", ""), e.value("sort", ""));
    }
    return order;
  }
  // Clicks the button labelled `label` inside the top dialog.
  void clickInTop(const std::string& label) {
    uitest::settle();
    auto open = ui::openDialogs(*host_);
    ASSERT_FALSE(open.empty());
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*open.back()->content(), label));
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
    uitest::settle();
  }
  void snap(Gtk::Widget& widget, const std::string& name) {
    groupstest::snapLightAndDark(widget, "group_tags/" + name);
  }

  std::unique_ptr<standin::GroupTagsStandin> tags_;
};

}  // namespace tagstest
