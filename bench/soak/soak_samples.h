// What the soak counts in this process at each sample: memory as the kernel and malloc see
// it, open descriptors, threads, GLib sources on the main context, our own timers (the
// manual clock's), and the GTK widgets alive under every top-level window.
#pragma once

#include <dirent.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "bench/support/process_memory.h"

namespace soak {

struct Sample {
  double minutes = 0;  // simulated time
  double rssMb = 0;
  double privateMb = 0;         // private pages (clean and dirty) of the whole mapping
  double heapMb = 0;            // malloc's bytes in use
  double trimmedPrivateMb = 0;  // private pages once malloc gave its free pages back
  int fds = 0;
  int threads = 0;
  int sources = 0;  // GLib sources attached to the main context
  int timers = 0;   // our timers pending on the clock
  int widgets = 0;
  double stallMaxMs = 0;  // the loop's worst lateness since the sample before
  int stallsOver50Ms = 0;
  double busyMaxMs = 0;  // the most CPU the loop itself used between two wake-ups
  int busyOver50Ms = 0;
};

inline int entriesIn(const char* folder) {
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] == '.' ? 0 : 1;
    closedir(d);
  }
  return n - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // the one opendir holds
}

inline double privateMb() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string key;
  long kb = 0;
  long total = 0;
  while (in >> key) {
    if (key == "Private_Clean:" || key == "Private_Dirty:") {
      in >> kb;
      total += kb;
    }
  }
  return static_cast<double>(total) / 1024.0;
}

inline double heapMb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// GLib has no count of a context's sources; ids are handed out in order, so every id up to
// the newest is looked up.
inline int mainContextSources() {
  const guint newest = g_idle_add([](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
  g_source_remove(newest);
  int n = 0;
  for (guint id = 1; id < newest; ++id) n += g_main_context_find_source_by_id(nullptr, id) ? 1 : 0;
  return n;
}

inline void countWidget(GtkWidget* widget, gpointer count) {
  ++*static_cast<int*>(count);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), countWidget, count);
}

// Internal children (scroll bars, a button's label) included.
inline int liveWidgets() {
  int n = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) countWidget(GTK_WIDGET(l->data), &n);
  g_list_free(toplevels);
  return n;
}

inline Sample takeSample(double minutes, int timers) {
  Sample s;
  s.minutes = minutes;
  s.rssMb = static_cast<double>(benchsupport::statusKiB("VmRSS")) / 1024.0;
  s.privateMb = privateMb();
  s.heapMb = heapMb();
  malloc_trim(0);
  s.trimmedPrivateMb = privateMb();
  s.fds = entriesIn("/proc/self/fd");
  s.threads = entriesIn("/proc/self/task");
  s.sources = mainContextSources();
  s.timers = timers;
  s.widgets = liveWidgets();
  return s;
}

}  // namespace soak
