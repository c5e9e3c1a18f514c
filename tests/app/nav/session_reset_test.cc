#include "app/nav/session_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/container.h"

namespace {

TEST(SessionResetTest, StepsRunByStageThenInTheOrderAdded) {
  std::vector<std::string> ran;
  app::addSessionResetStep(app::SessionResetStage::selectedChat,
                           [&](core::Container&) { ran.push_back("selected"); });
  app::addSessionResetStep(app::SessionResetStage::conversationList,
                           [&](core::Container&) { ran.push_back("list"); });
  app::addSessionResetStep(app::SessionResetStage::chatInfo,
                           [&](core::Container&) { ran.push_back("info"); });
  app::addSessionResetStep(app::SessionResetStage::conversationList, [&](core::Container&) {
    ran.push_back("list2");
    // A step added while the reset runs waits for the next reset.
    app::addSessionResetStep(app::SessionResetStage::chatInfo,
                             [&](core::Container&) { ran.push_back("late"); });
  });

  core::Container container;
  app::resetSessionProviders(*container.get(app::sessionResetProvider));
  EXPECT_EQ(ran, (std::vector<std::string>{"info", "list", "list2", "selected"}));
}

}  // namespace
