// The reward records the user's posts and comments received ("文章打赏", "评论打赏" of the
// coin records page): one page's fetch for the kit's tap-to-load lists, the amount's text and
// the fit of a comment's text in its rows. Main loop only.
#pragma once

#include <glibmm/refptr.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace Pango {
class Context;
}

namespace community {

inline constexpr char kPostRewardTyp[] = "post";
inline constexpr char kCommentRewardTyp[] = "comment";

// One page of `typ`'s records: data.rewards (none: empty). A refused answer shows its msg
// and throws, as does a failed request, so the list counts the load as failed and keeps
// what it shows.
core::Task<std::vector<nlohmann::json>> loadRewardRecords(std::string typ, int page);
inline core::Task<std::vector<nlohmann::json>> loadPostRewards(int page) {
  return loadRewardRecords(kPostRewardTyp, page);
}
inline core::Task<std::vector<nlohmann::json>> loadCommentRewards(int page) {
  return loadRewardRecords(kCommentRewardTyp, page);
}

// `recvAmount` as shown: below 0 with its own sign, else with a leading "+"; a whole number
// without a fraction ("+0", "-2", "+1.5"). Not a number counts as 0.
struct RewardAmountLook {
  std::string text;
  bool gain;
};
RewardAmountLook rewardAmountLook(const nlohmann::json& amount);

// A comment's text in `lines` lines of `width` pixels: the largest size from 14 down to 12
// at which it fits, or 12 and cut when it does not fit even so.
inline constexpr int kRewardTextLargest = 14;
inline constexpr int kRewardTextSmallest = 12;
struct RewardTextFit {
  int size;
  bool cut;
};
RewardTextFit fitRewardText(const Glib::RefPtr<Pango::Context>& context, const std::string& text,
                            int width, int lines);

}  // namespace community
