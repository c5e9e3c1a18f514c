// The menu states a reload carries over, and the states a sent message carries.
#include "features/composer/menu_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/state/container.h"

namespace {

using composer::MenuList;

// "id:status" per entry, for short tables.
MenuList entries(std::vector<std::pair<std::int64_t, std::string>> list) {
  // Each entry belongs to bot "b1" and takes its menu id from the number: {7, "1"} becomes menu
  // "m7" with status "1". A test that needs another bot changes the entry afterwards.
  MenuList out;
  for (auto& [id, status] : list) {
    proto::Menu m;
    m.set_id(id);
    m.set_botid("b1");
    m.set_menuid("m" + std::to_string(id));
    m.set_name("菜单" + std::to_string(id));
    m.set_status(status);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<std::string> described(const MenuList& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(std::to_string(m.id()) + ":" + m.status());
  return out;
}

TEST(MenuCarryOverTest, KeepsHeldStatesOfEntriesThatComeBack) {
  // One reload: what the holder had, what the service sent and the list that should result.
  struct Case {
    const char* what;
    MenuList held;
    MenuList fresh;
    std::vector<std::string> expected;
  };
  // The result follows the order of the fresh list: held 7 and 8 against fresh 9 and 7 give 9
  // first, then 7 with its held state.
  const std::vector<Case> cases = {
      {"first load takes the service's states", {}, entries({{7, "1"}, {9, ""}}), {"7:1", "9:"}},
      {"held state wins, new entry keeps its own, dropped entry goes",
       entries({{7, "1"}, {8, "北京"}}),
       entries({{9, "0"}, {7, ""}}),
       {"9:0", "7:1"}},
      {"an empty held state is carried too", entries({{7, ""}}), entries({{7, "1"}}), {"7:"}},
      {"with duplicate held ids the last wins",
       entries({{7, "a"}, {7, "b"}}),
       entries({{7, ""}}),
       {"7:b"}},
      {"an empty reload empties the list", entries({{7, "1"}}), {}, {}},
  };
  // A failing row does not stop the loop, and its description is printed with the failure.
  for (const auto& c : cases) {
    EXPECT_EQ(described(composer::carryOverMenuStatus(c.held, c.fresh)), c.expected) << c.what;
  }
}

TEST(MenuCarryOverTest, NotifierPublishesTheCarriedList) {
  core::Container container;
  auto menus = container.get(composer::menuListProvider, "300001");
  int published = 0;
  auto sub = menus->listen([&](const MenuList&) { ++published; });
  menus->carryOverMenuStatus(entries({{7, "1"}}));
  // The list published by the first call is the held one here, so 7 keeps its "1" although it now
  // arrives empty.
  menus->carryOverMenuStatus(entries({{7, ""}, {9, ""}}));
  EXPECT_EQ(published, 2);
  EXPECT_EQ(described(menus->state()), (std::vector<std::string>{"7:1", "9:"}));
  // The holder is kept per chat id, so another chat sees none of this.
  EXPECT_TRUE(container.get(composer::menuListProvider, "300002")->state().empty());
}

TEST(MenuStatesJsonTest, NamesStatesByBotAndMenu) {
  // No menus at all gives no text, whereas menus without any state still give an empty object.
  EXPECT_EQ(composer::menuStatesJson({}), std::nullopt);
  EXPECT_EQ(composer::menuStatesJson(entries({{1, ""}, {2, ""}})), "{}");

  MenuList list = entries({{1, "1"}, {2, ""}, {3, "上海"}});
  // With another bot the third key becomes "b2-m3", which shows that the key joins bot id and menu
  // id; entry 2 has no state and is left out.
  list[2].set_botid("b2");
  EXPECT_EQ(composer::menuStatesJson(list), R"({"b1-m1":"1","b2-m3":"上海"})");

  // A status in broken UTF-8 still gives a text to send.
  MenuList broken = entries({{1, std::string("\xff\xfe", 2)}});
  // Only the presence of a text is checked, not what takes the place of the broken bytes.
  EXPECT_TRUE(composer::menuStatesJson(broken).has_value());
}

}  // namespace
