// What the e-mail and phone binding dialogs differ in, and the envelope of the account
// answers they and the deactivation dialogs read.
#pragma once

#include <optional>
#include <string>

namespace account {

// The opener passes "bing" when nothing is bound yet (one step), else "change" (the bound
// address is checked first).
inline constexpr const char* kBindingModeBind = "bing";
inline constexpr const char* kBindingModeChange = "change";

enum class BindingKind { email, phone };

struct BindingTexts {
  const char* checkHeading;
  const char* bindHeading;
  const char* addressLabel;
  const char* addressHint;
  const char* codeHint;
  int codeMaxLength;  // 0: no limit
  const char* emptyAddress;
  const char* mismatch;
  const char* success;
};

const BindingTexts& bindingTexts(BindingKind kind);

// The step shown: binding when nothing was bound or the check passed.
bool showsBindStep(const std::string& mode, bool checkPassed);

struct Envelope {
  int code = 0;
  std::string msg;
};

// The `code` and `msg` of a JSON answer; none when the text is not a JSON object.
std::optional<Envelope> decodeEnvelope(const std::string& text);

}  // namespace account
