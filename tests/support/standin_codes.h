// The verification codes the stand-in service "sends": the code last sent to each address
// (an e-mail address or a phone number). The send endpoints also print
// "验证码 <address>: <code>" to standard output, where `make run` users read them.
#pragma once

#include <map>
#include <string>

namespace standin {

std::map<std::string, std::string>& sentCodes();

}  // namespace standin
