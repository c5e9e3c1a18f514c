// The stand-in's own stickers of the signed-in user (JSON):
// - v1/expression/add {id}: a known sticker joins the user's stickers; one the user already
//   has is refused with code 0 and a msg, as is an id the stand-in does not know;
// - v1/expression/list: {expression: [{id, url}, ...]}, in the order they were added;
// - v1/expression/topping {id}: the sticker moves to the front; v1/expression/delete {id}:
//   it goes; an id the user does not have is refused with code 0 and a msg.
// Each user (told apart by the token through the resolver; without one, all are one user)
// has their own stickers. Tests fill the known stickers and the user's own, read back the
// ids asked for, and make the endpoints fail or refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kExpressionAddPath[] = "v1/expression/add";
inline constexpr char kExpressionListPath[] = "v1/expression/list";
inline constexpr char kExpressionToppingPath[] = "v1/expression/topping";
inline constexpr char kExpressionDeletePath[] = "v1/expression/delete";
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
  // The stickers of the user of a token; "" when there is no resolver.
  void setUserResolver(std::function<std::string(const std::string& token)> resolver);
  void setOwn(std::vector<OwnExpression> own, const std::string& userId = "");
  std::vector<OwnExpression> own(const std::string& userId = "") const;
  // The ids of the add requests that arrived (a body without a number: -1).
  std::vector<std::int64_t> addRequests() const;
  // The ids of the topping and delete requests that arrived, in order.
  std::vector<std::int64_t> toppingRequests() const;
  std::vector<std::int64_t> deleteRequests() const;
  // How many list requests arrived.
  int listRequests() const;
  // While set (not 0), every endpoint answers this HTTP status with an empty body.
  void setHttpStatus(int status);
  // While set (not 1), the list answers this code with the msg "服务繁忙".
  void setListCode(int code);
  // While set (not empty), topping and delete are refused with this msg.
  void setRefusal(std::string msg);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo's: the demo sticker messages' stickers can be added; the user has two already.
void installExpressionsDemo(StandinService& service);

}  // namespace standin
