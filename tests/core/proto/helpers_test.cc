#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "core/proto/enums.pb.h"
#include "core/proto/int32_range.h"
#include "core/proto/lookups.h"
#include "core/proto/message_call.pb.h"

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

TEST(EnumLookup, ChatTypeOutsideTheTableGivesNoValue) {
  EXPECT_EQ(core::chatTypeFromNumber(0), proto::CT_UNKNOWN);
  EXPECT_EQ(core::chatTypeFromNumber(3), proto::CT_BOT);
  EXPECT_EQ(core::chatTypeFromNumber(4), std::nullopt);
  EXPECT_EQ(core::chatTypeFromNumber(-1), std::nullopt);
  // A stored 64-bit number must not wrap into the table.
  EXPECT_EQ(core::chatTypeFromNumber((std::int64_t{1} << 32) + 1), std::nullopt);
}

TEST(EnumLookup, ContentTypeCoversZeroToFourteen) {
  EXPECT_EQ(core::contentTypeFromNumber(0), proto::CONTENT_TYPE_UNKNOWN);
  EXPECT_EQ(core::contentTypeFromNumber(14), proto::CONTENT_TYPE_A2UI);
  EXPECT_EQ(core::contentTypeFromNumber(15), std::nullopt);
  EXPECT_EQ(core::contentTypeFromNumber(-1), std::nullopt);
}

TEST(Int32Range, AcceptsTheInt32RangeAndRefusesBeyond) {
  EXPECT_EQ(core::checkedInt32(kInt32Max, "f"), kInt32Max);
  EXPECT_EQ(core::checkedInt32(kInt32Min, "f"), kInt32Min);
  EXPECT_THROW(core::checkedInt32(kInt32Max + 1, "f"), core::Int32RangeError);
  EXPECT_THROW(core::checkedInt32(kInt32Min - 1, "f"), core::Int32RangeError);
}

TEST(Int32Range, SequenceThatDoesNotFitLeavesTheRequestUnchanged) {
  proto::MsgListBySeqRequest request;
  core::setCheckedSequence(request, kInt32Max);
  EXPECT_EQ(request.sequence(), kInt32Max);

  request.clear_sequence();
  try {
    core::setCheckedSequence(request, kInt32Max + 1);
    ADD_FAILURE() << "accepted";
  } catch (const core::Int32RangeError& e) {
    EXPECT_NE(std::string(e.what()).find("MsgListBySeqRequest.sequence"), std::string::npos);
  }
  EXPECT_FALSE(request.has_sequence());
}

}  // namespace
