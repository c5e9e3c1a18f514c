// For the targets that lay out text through Pango: fontconfig loads its configuration and
// font cache once and keeps them for the life of the process; the leak checker would report
// them at exit. Include in one source of a target only.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
