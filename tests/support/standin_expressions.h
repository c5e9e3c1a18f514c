// The stand-in's own stickers of the signed-in user (JSON):
// - v1/expression/add {id}: a known sticker joins the user's stickers; one the user already
//   has is refused with code 0 and a msg, as is an id the stand-in does not know;
// - v1/expression/list: {expression: [{id, url}, ...]}, in the order they were added.
// Tests fill the known stickers and the user's own, read back the ids asked for, and make
// the endpoints fail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kExpressionAddPath[] = "v1/expression/add";
inline constexpr char kExpressionListPath[] = "v1/expression/list";
inline constexpr char kExpressionExists[] = "该表情已在你的表情中";
inline constexpr char kExpressionUnknown[] = "表情不存在";

struct OwnExpression {
  std::int64_t id = 0;
  std::string url;
};

class ExpressionsStandin {
 public:
  explicit ExpressionsStandin(StandinService& service);

  // Stickers that can be added, id -> picture address.
  void setKnown(std::map<std::int64_t, std::string> known);
  void setOwn(std::vector<OwnExpression> own);
  std::vector<OwnExpression> own() const;
  // The ids of the add requests that arrived (a body without a number: -1).
  std::vector<std::int64_t> addRequests() const;
  // While set (not 0), both endpoints answer this HTTP status with an empty body.
  void setHttpStatus(int status);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo's: the demo sticker messages' stickers can be added; the user has two already.
void installExpressionsDemo(StandinService& service);

}  // namespace standin
