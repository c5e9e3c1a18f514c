/*
 * Holds one process-wide map, created on the first call and shared by reference.
 */
#include "tests/support/standin_codes.h"

namespace standin {

std::map<std::string, std::string>& sentCodes() {
  static std::map<std::string, std::string> codes;
  return codes;
}

}  // namespace standin
