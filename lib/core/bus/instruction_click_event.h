// A bot message's instruction button was pressed; the composer's instruction panel reacts.
// Kept apart from bus_records.h because it carries a wire record (link core_proto).
#pragma once

#include <string>

#include "core/proto/bot.pb.h"

namespace core {

struct InstructionClickEvent {
  static constexpr char kName[] = "instruction_on_click";

  std::string name = kName;
  proto::Instruction instruction;
};

}  // namespace core
