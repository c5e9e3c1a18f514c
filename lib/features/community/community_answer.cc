#include "features/community/community_answer.h"

#include <utility>

namespace community {

CommunityAnswer readCommunityAnswer(const std::string& text) {
  CommunityAnswer out;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return out;
  if (auto it = doc.find("code"); it != doc.end() && it->is_number_integer())
    out.code = it->get<int>();
  if (auto it = doc.find("msg"); it != doc.end() && it->is_string()) out.msg = it->get<std::string>();
  if (auto it = doc.find("data"); it != doc.end()) out.data = std::move(*it);
  return out;
}

}  // namespace community
