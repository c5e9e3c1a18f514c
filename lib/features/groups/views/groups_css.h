// The looks of the group creation dialog and the category picker.
#pragma once

namespace groups {

void addGroupsCss();

}  // namespace groups
