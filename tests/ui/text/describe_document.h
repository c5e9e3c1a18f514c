// A compact text form of a RichDocument, so tests can compare whole renderings:
//   h1(22/700): "Title"            a heading: size/weight, then its runs
//   p(14): "a " "b"{b} "c"{link=https://x}
//   code[js]: let x = 1;
//   table(head=1;l,c): a | b // 1 | 2
//   ul: [p(14): "x"] [p(14): "y"]
#pragma once

#include <string>

#include "ui/text/rich_document.h"

namespace testsupport {

std::string describe(const ui::RichDocument& doc);
std::string describe(const ui::Blocks& blocks);
std::string describeInlines(const std::vector<ui::Inline>& inlines);

}  // namespace testsupport
