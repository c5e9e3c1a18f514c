#include "core/bus/instruction_click_event.h"

#include <gtest/gtest.h>

#include "core/bus/event_bus.h"
#include "tests/support/loop.h"

namespace {

TEST(InstructionClickEvent, TravelsOnTheBusWithItsInstruction) {
  std::vector<core::InstructionClickEvent> seen;
  int general = 0;
  auto typed = core::eventBus().on<core::InstructionClickEvent>(
      [&](const core::InstructionClickEvent& e) { seen.push_back(e); });
  auto all = core::eventBus().on<core::BusRecord>([&](const core::BusRecord& r) {
    if (r.is<core::InstructionClickEvent>()) ++general;
  });
  core::InstructionClickEvent event;
  event.instruction.set_id(7);
  event.instruction.set_name("天气");
  core::fireEvent(event);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].name, "instruction_on_click");
  EXPECT_EQ(seen[0].instruction.id(), 7);
  EXPECT_EQ(seen[0].instruction.name(), "天气");
  EXPECT_EQ(general, 1);
}

}  // namespace
