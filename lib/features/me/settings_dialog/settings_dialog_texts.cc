/*
 * Turns the account's values and the looked-up download folder into the strings the settings rows
 * show. The functions depend only on their arguments and touch no widget.
 */
#include "features/me/settings_dialog/settings_dialog_texts.h"

#include <glib.h>

#include "features/account/binding.h"

namespace me {

namespace {

constexpr long kMaskedPhoneLength = 11;
constexpr long kPhoneHeadLength = 3;
constexpr long kPhoneTailLength = 4;

// The bytes of characters [from, from + count) of valid UTF-8 `text`.
std::string phoneCharacters(const std::string& text, long from, long count) {
  // Neither walk checks for the end of the text, so the caller must have validated it and checked
  // its length.
  const char* begin = g_utf8_offset_to_pointer(text.c_str(), from);
  const char* end = g_utf8_offset_to_pointer(begin, count);
  return std::string(begin, end);
}

}  // namespace

std::string maskPhoneNumber(const std::string& phone) {
  // Must come first: counting and cutting by character are only defined on valid UTF-8.
  if (!g_utf8_validate(phone.data(), static_cast<gssize>(phone.size()), nullptr)) return phone;
  if (g_utf8_strlen(phone.c_str(), static_cast<gssize>(phone.size())) != kMaskedPhoneLength) {
    return phone;
  }
  // The tail starts at character 11 - 4 = 7, so characters 3 to 6 are hidden.
  return phoneCharacters(phone, 0, kPhoneHeadLength) + "****" +
         phoneCharacters(phone, kMaskedPhoneLength - kPhoneTailLength, kPhoneTailLength);
}

std::string phoneRowText(const std::string& phone) {
  return phone.empty() ? kUnboundText : maskPhoneNumber(phone);
}

std::string emailRowText(const std::string& email) { return email.empty() ? kUnboundText : email; }

std::string bindingModeFor(const std::string& bound) {
  return bound.empty() ? account::kBindingModeBind : account::kBindingModeChange;
}

std::string storageFolderText(const std::optional<std::string>& resolved) {
  if (!resolved) return "";
  const std::string prefix = kMacVolumePrefix;
  // A path shorter than the prefix does not match; "/Volumes/Macintosh HD/Users/a" becomes
  // "/Users/a".
  if (resolved->compare(0, prefix.size(), prefix) == 0) return resolved->substr(prefix.size());
  return *resolved;
}

}  // namespace me
