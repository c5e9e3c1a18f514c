/*
 * Turns the invitation service's JSON answers into rows, tiles and texts that can be drawn. Each
 * loader awaits one request, parses the body, checks the envelope for code 1 and only then reads
 * data, so a refused answer never reaches the drawing helpers. A body that is not JSON throws out
 * of the loaders, while the code-request decoder reports it as a value instead. The drawing
 * helpers do no requests and accept short or incomplete lists.
 */
#include "features/me/invitation.h"

#include <algorithm>
#include <cmath>

#include "app/toast/toast.h"
#include "core/state/holder.h"
#include "core/text/json_text.h"
#include "features/me/api.h"

namespace me {

namespace {

using nlohmann::json;

// Only an integer 1 counts as success: a code of "1", 1.0 or true is a refusal, as is an answer
// that is no object.
bool inviteAnswerOk(const json& answer) {
  if (!answer.is_object()) return false;
  auto it = answer.find("code");
  return it != answer.end() && it->is_number_integer() && it->get<std::int64_t>() == 1;
}

std::string inviteAnswerMsg(const json& answer) {
  if (answer.is_object()) {
    auto it = answer.find("msg");
    if (it != answer.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

// The pointer leads into `answer`, so the callers copy what they need while that local is alive.
const json* inviteData(const json& answer) {
  auto it = answer.find("data");
  return it != answer.end() && it->is_object() ? &*it : nullptr;
}

// An entry that is no object becomes an empty one instead of being dropped, so the later entries
// keep their positions: rank 3 stays rank 3 when entry 2 is malformed.
std::vector<json> inviteObjects(const json* list) {
  std::vector<json> out;
  if (!list || !list->is_array()) return out;
  for (const auto& entry : *list) out.push_back(entry.is_object() ? entry : json::object());
  return out;
}

std::string inviteText(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The answer's JSON; a body that is not JSON throws, ending the caller's load.
json inviteAnswer(const std::string& body) {
  json answer = core::parseJson(body);
  if (answer.is_discarded()) throw std::runtime_error("invitation answer is not JSON");
  return answer;
}

// Both a refusal and an accepted answer without a data object give none, and no toast is shown;
// only a body that is not JSON throws.
core::Task<std::optional<json>> fetchInviteProgress() {
  auto request = getInviteProgress();
  const std::string body = co_await std::move(request);
  const json answer = inviteAnswer(body);
  if (!inviteAnswerOk(answer)) co_return std::nullopt;
  const json* data = inviteData(answer);
  if (!data) co_return std::nullopt;
  co_return *data;
}

}  // namespace

const core::Provider<InviteProgressHolder> invitationProgressProvider{
    "invitationProgressProvider",
    [](core::Container&) { return core::makeHolder<InviteProgressHolder>(&fetchInviteProgress); }};

// The bar is clamped but the percentage is not: 3 of 8 gives fill 0.375 and "38%", 12 of 10 gives
// a full bar and "120%". The early return for a target of 0 or less keeps the division away from
// zero.
InviteProgressLook inviteProgressLook(const std::string& title, std::int64_t current,
                                      std::int64_t target) {
  InviteProgressLook look;
  look.label = title + " " + std::to_string(current) + "/" + std::to_string(target);
  look.target = std::to_string(target) + "人";
  if (target <= 0) {
    look.percent = "0%";
    return look;
  }
  const double ratio = static_cast<double>(current) / static_cast<double>(target);
  look.fill = std::clamp(ratio, 0.0, 1.0);
  look.percent = std::to_string(static_cast<long long>(std::llround(100 * ratio))) + "%";
  return look;
}

// Always fills five rows: with two entries in `week`, rows 3 to 5 read "未上榜" with a count of 0. A
// count that is missing or not an integer is also written as 0.
std::array<WeeklyRankRow, kWeeklyRankRows> weeklyRankRows(const std::vector<json>& week) {
  std::array<WeeklyRankRow, kWeeklyRankRows> rows;
  for (int k = 1; k <= kWeeklyRankRows; ++k) {
    WeeklyRankRow& row = rows[k - 1];
    const std::string head = "排名" + std::to_string(k) + "     邀请人数: ";
    if (static_cast<std::size_t>(k - 1) >= week.size()) {
      row.name = "未上榜";
      row.line = head + "0";
      continue;
    }
    const json& entry = week[k - 1];
    row.name = inviteText(entry, "userName");
    row.avatarUrl = inviteText(entry, "userAvatarUrl");
    auto count = entry.find("inviteCount");
    row.line = head + (count != entry.end() && count->is_number_integer()
                           ? std::to_string(count->get<std::int64_t>())
                           : std::string("0"));
  }
  return rows;
}

// The count comes from `total`, not from the list: a total of 4 with 2 entries gives 4 tiles, the
// last two without a URL. A total of exactly 10 already ends in the ellipsis, and a negative one
// gives no tiles.
std::vector<InvitePreviewTile> invitePreviewTiles(int total, const std::vector<json>& preview) {
  std::vector<InvitePreviewTile> tiles;
  const int n = std::clamp(total, 0, kInviteTilesShown);
  for (int i = 0; i < n; ++i) {
    InvitePreviewTile tile;
    if (i == kInviteTilesShown - 1) {
      tile.ellipsis = true;
    } else if (static_cast<std::size_t>(i) < preview.size()) {
      tile.avatarUrl = inviteText(preview[i], "userAvatarUrl");
    }
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

std::string inviteCopyText(const std::string& nickname, const std::string& code) {
  return nickname + "邀请您加入【栎桥社区】\n邀请码：" + code;
}

core::Task<std::optional<json>> loadInviteRank() {
  auto request = getInviteRank();
  const std::string body = co_await std::move(request);
  const json answer = inviteAnswer(body);
  if (!inviteAnswerOk(answer)) {
    if (const std::string msg = inviteAnswerMsg(answer); !msg.empty()) app::showToast(msg);
    co_return std::nullopt;
  }
  const json* data = inviteData(answer);
  // An accepted answer without data gives an empty object, not none, so the caller still reports
  // an empty week; none is kept for refusals.
  co_return data ? *data : json::object();
}

std::vector<json> inviteRankList(const json& data, const char* key) {
  if (!data.is_object()) return {};
  auto it = data.find(key);
  return it != data.end() ? inviteObjects(&*it) : std::vector<json>{};
}

// The two requests run in sequence. A refused rank comes back as none and the preview is still
// requested, but an exception from the rank load leaves this coroutine before that.
core::Task<void> loadInvitationCentre(InvitationCentreSink sink) {
  {
    auto rank = loadInviteRank();
    const std::optional<json> data = co_await std::move(rank);
    if (data && sink.weeklyLoaded) sink.weeklyLoaded(inviteRankList(*data, "weekRes"));
  }
  auto request = getInviteList(kInvitePreviewSize, 1);
  const std::string body = co_await std::move(request);
  const json answer = inviteAnswer(body);
  if (!inviteAnswerOk(answer)) {
    if (const std::string msg = inviteAnswerMsg(answer); !msg.empty()) app::showToast(msg);
    co_return;
  }
  std::vector<json> preview;
  int total = 0;
  if (const json* data = inviteData(answer)) {
    auto list = data->find("list");
    if (list != data->end()) preview = inviteObjects(&*list);
    auto count = data->find("total");
    if (count != data->end() && count->is_number_integer()) {
      // Clamped while still 64 bits wide, so a total of 5000000000 becomes 1073741824 rather than
      // being cut down to an unrelated int.
      total = static_cast<int>(std::clamp<std::int64_t>(count->get<std::int64_t>(), 0, 1 << 30));
    }
  }
  if (sink.previewLoaded) sink.previewLoaded(std::move(preview), total);
}

core::Task<std::vector<json>> loadInvitedPage(int page) {
  auto request = getInviteList(kInviteListPageSize, page);
  const std::string body = co_await std::move(request);
  const json answer = inviteAnswer(body);
  if (!inviteAnswerOk(answer)) {
    // The toast falls back to a fixed text when the service sent none, while the exception carries
    // the raw msg, which may be empty.
    std::string msg = inviteAnswerMsg(answer);
    app::showToast(msg.empty() ? std::string("邀请列表加载失败") : msg);
    throw InviteListRefused(msg);
  }
  const json* data = inviteData(answer);
  if (!data) co_return std::vector<json>{};
  auto list = data->find("list");
  co_return list != data->end() ? inviteObjects(&*list) : std::vector<json>{};
}

// Parses without inviteAnswer, so a bad body does not throw. A refusal without a msg gives an
// empty string, which differs from the none given for an unreadable answer.
InviteCodeAnswer decodeInviteCodeAnswer(const std::string& body) {
  const json answer = core::parseJson(body);
  if (answer.is_discarded() || !answer.is_object()) return {};
  if (inviteAnswerOk(answer)) return {true, std::nullopt};
  return {false, inviteAnswerMsg(answer)};
}

}  // namespace me
