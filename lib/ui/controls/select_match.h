// How the searchable select ranks its suggestions for what was typed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ui {

// A suggestion: a text, or an object labelled by one of its keys.
using SelectItem = nlohmann::json;

// A text item is its own label; an object's label is the text of its `labelKey` value ("" when
// missing or not a text).
std::string itemLabel(const SelectItem& item, const std::string& labelKey);
// The text of an object's "tag" value; "" otherwise.
std::string itemTag(const SelectItem& item);

// After lower-casing both: 100 equal, 80 prefix, 60 contained, else round(n x 50 / length)
// where n counts the query's UTF-16 units that occur anywhere in the label.
int matchScore(const std::string& label, const std::string& query);

// The items in display order: as given for an empty query, else by score, highest first;
// equal scores keep their order and nothing is dropped.
std::vector<SelectItem> filterItems(const std::vector<SelectItem>& items, const std::string& query,
                                    const std::string& labelKey);

}  // namespace ui
