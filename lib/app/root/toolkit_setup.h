// Process-wide settings of the toolkit that the root view makes once: the application
// name "栎桥" (the desktop's application switcher shows it) and the one locale, zh_CN, so
// GTK's own controls speak Chinese whatever the environment says.
#pragma once

#include <string>

namespace app {

inline constexpr const char* kApplicationName = "栎桥";
inline constexpr const char* kLocale = "zh_CN.UTF-8";

// Idempotent.
void configureToolkit();

// The locale in effect for messages after configureToolkit().
std::string messagesLocale();

}  // namespace app
