// The group requests of creation.
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"

namespace proto {
class GroupCreateResponse;
}

namespace groups {

// POST v1/group/create-group with a GroupCreateRequest of these values (header and private
// unset). Failures reach the caller.
core::Task<proto::GroupCreateResponse> createGroup(std::string name, std::string introduction,
                                                   std::string avatarUrl, std::string category,
                                                   std::int64_t categoryId);

// GET v1/group/category: the answer body. Failures reach the caller.
core::Task<std::string> getGroupCategories();

}  // namespace groups
