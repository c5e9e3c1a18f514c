// GLib's quark table is an array that is replaced by a larger copy once it is full; the old
// array is dropped on purpose (readers look it up without a lock) and stays unreachable.
// Programs that make enough quarks (GTK, gtkmm and the text kit together) therefore end
// with one deliberate 16 KiB leak that the leak checker reports. We keep a pointer to the
// first array, found at start-up in GLib's own data, so it stays reachable; every other
// leak is still reported.
#include "tests/support/quark_block.h"

// g++ names AddressSanitizer by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define LARKBAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARKBAY_ASAN 1
#endif
#endif

#if defined(LARKBAY_ASAN)
#include <glib.h>
#include <link.h>

#include <cstdint>
#include <cstring>

// The sanitizer runtime's allocator queries (g++ ships no header for them).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace testsupport {

// Written once and never read: volatile keeps the store, which is the point.
const void* volatile firstQuarkBlock = nullptr;

namespace {

struct Search {
  const char* const* wanted;  // the first entries of the table, as GLib hands them out
  int count;
  const void* found;
};

bool holdsTable(const void* candidate, const Search& search) {
  // Only a live heap block may be read: a stray word must not be followed.
  if (!__sanitizer_get_ownership(candidate)) return false;
  const std::size_t size = __sanitizer_get_allocated_size(candidate);
  if (size < sizeof(char*) * (search.count + 1)) return false;
  const auto* entries = static_cast<const char* const*>(candidate);
  if (entries[0] != nullptr) return false;
  for (int i = 1; i <= search.count; ++i) {
    if (entries[i] != search.wanted[i - 1]) return false;
  }
  return true;
}

int scanObject(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<Search*>(data);
  if (search.found || !info->dlpi_name || !std::strstr(info->dlpi_name, "libglib-2.0")) return 0;
  for (int p = 0; p < info->dlpi_phnum; ++p) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[p];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
    const auto begin = info->dlpi_addr + segment.p_vaddr;
    const auto end = begin + segment.p_memsz;
    for (auto at = (begin + sizeof(void*) - 1) & ~(sizeof(void*) - 1); at + sizeof(void*) <= end;
         at += sizeof(void*)) {
      const void* candidate = *reinterpret_cast<const void* const*>(at);
      if (candidate && holdsTable(candidate, search)) {
        search.found = candidate;
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

void keepFirstQuarkBlockReachable() {
  constexpr int kProbe = 3;
  // The table is recognised by its first entries; a fresh process may have none yet.
  static const char* const kMarkers[kProbe] = {"testsupport-quark-1", "testsupport-quark-2",
                                               "testsupport-quark-3"};
  for (const char* marker : kMarkers) g_quark_from_static_string(marker);
  const char* wanted[kProbe];
  for (int i = 0; i < kProbe; ++i) wanted[i] = g_quark_to_string(static_cast<GQuark>(i + 1));
  Search search{wanted, kProbe, nullptr};
  dl_iterate_phdr(&scanObject, &search);
  firstQuarkBlock = search.found;
}

}  // namespace testsupport

#else

namespace testsupport {
void keepFirstQuarkBlockReachable() {}
}  // namespace testsupport

#endif
