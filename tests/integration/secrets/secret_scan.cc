/*
 * Spells known values in the encodings they could take, searches texts and folder trees for those
 * spellings, checks file modes and captures the process's output. scanFolder feeds each regular
 * file to findCanaries, which gets the spellings from encodedForms and looks for them as plain
 * substrings. Findings come back as lines of text, so an empty vector means that nothing was
 * found. OutputCapture points descriptors 1 and 2 at files in its folder and keeps the old ones
 * until stop(); the captured text can still be read afterwards.
 */
#include "tests/integration/secrets/secret_scan.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace secrets {

namespace {

namespace fs = std::filesystem;

constexpr int kPermissionBits = 07777;
constexpr int kOwnerOnlyFolder = 0700;
constexpr int kOthersBits = 077;
constexpr std::size_t kBytesPerGroup = 3;  // Base64 turns 3 bytes into 4 characters
constexpr std::size_t kBase64Group = 4;
constexpr std::size_t kShortestForm = 8;  // shorter runs would match by chance

std::string base64(const std::string& value) {
  // GLib allocates the text, so g_free has to release it. The length is passed because the value
  // may contain zero bytes, as the padding from base64Core does.
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(value.data()), value.size()), g_free);
  return text.get();
}

// The high half of each byte comes first: 0xAB gives digits[10], then digits[11]. The unsigned
// type keeps the index within 0 to 15 for bytes above 127.
std::string hex(const std::string& value, const char* digits) {
  std::string out;
  for (unsigned char c : value) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Binary mode keeps the bytes as they are on disk. A file that is not there gives an empty string,
// which is what out() and err() return before the first start().
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string capturePath(const std::string& dir, const char* name) { return dir + "/" + name; }

// The part of the Base64 text of `value` that stays the same wherever the value sits in a
// longer text whose length before it leaves `offset` bytes over a multiple of three: the
// characters made only of the value's bytes.
std::string base64Core(const std::string& value, std::size_t offset) {
  // The zero bytes take the place of the text before the value. They share the first group with
  // it, so for offsets 1 and 2 that whole group is left out.
  const std::string text = base64(std::string(offset, '\0') + value);
  const std::size_t begin = offset == 0 ? 0 : kBase64Group;
  // Only full groups count, because the characters of a partial one depend on what follows. A
  // 16-byte value at offset 1 fills 17 / 3 = 5 groups, so characters 4 to 19 remain.
  const std::size_t end = (offset + value.size()) / kBytesPerGroup * kBase64Group;
  return end > begin ? text.substr(begin, end - begin) : "";
}

std::string urlSafe(std::string text) {
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> encodedForms(const std::string& value) {
  std::vector<std::pair<std::string, std::string>> forms = {{"plain", value}};
  for (std::size_t offset = 0; offset < kBytesPerGroup; ++offset) {
    const std::string core = base64Core(value, offset);
    // A 7-byte value at offset 1 keeps just 8 - 4 = 4 characters and is skipped here; its other
    // forms are still added below.
    if (core.size() < kShortestForm) continue;
    forms.push_back({"base64", core});
    forms.push_back({"base64url", urlSafe(core)});
  }
  std::unique_ptr<char, decltype(&g_free)> escaped(
      g_uri_escape_string(value.c_str(), nullptr, FALSE), g_free);
  forms.push_back({"hex", hex(value, "0123456789abcdef")});
  forms.push_back({"HEX", hex(value, "0123456789ABCDEF")});
  forms.push_back({"percent-encoded", escaped.get()});
  std::vector<std::pair<std::string, std::string>> unique;
  for (auto& form : forms) {
    // The first name wins: a value of letters and digits alone percent-encodes to itself and stays
    // listed as plain.
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const auto& u) { return u.second == form.second; });
    if (!seen) unique.push_back(std::move(form));
  }
  return unique;
}

std::vector<std::string> findCanaries(const std::string& where, const std::string& text,
                                      const std::vector<Canary>& canaries) {
  std::vector<std::string> found;
  for (const auto& canary : canaries) {
    for (const auto& [form, encoded] : encodedForms(canary.value)) {
      if (text.find(encoded) != std::string::npos) {
        // The line names the canary and the form but leaves out the value, so printing a finding
        // does not repeat the secret.
        found.push_back(where + ": " + canary.name + " (" + form + ")");
      }
    }
  }
  return found;
}

std::vector<std::string> scanFolder(const std::string& dir, const std::vector<Canary>& canaries) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    auto hits = findCanaries(entry.path().string(), readWhole(entry.path()), canaries);
    found.insert(found.end(), hits.begin(), hits.end());
  }
  return found;
}

int modeOf(const std::string& path) {
  struct stat st {};
  // lstat reports on a symbolic link itself, not on its target.
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & kPermissionBits);
}

std::vector<std::string> looseModes(const std::string& dir) {
  std::vector<std::string> loose;
  auto octal = [](int mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return std::string(text);
  };
  if (modeOf(dir) != kOwnerOnlyFolder) loose.push_back(dir + " " + octal(modeOf(dir)));
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    const int mode = modeOf(path);
    // Folders must match 0700 exactly, while a file may have any owner bits: 0600 & 077 is 0 and
    // passes, 0640 leaves 040 and is listed.
    if (entry.is_directory()) {
      if (mode != kOwnerOnlyFolder) loose.push_back(path + " " + octal(mode));
    } else if (mode & kOthersBits) {
      loose.push_back(path + " " + octal(mode));
    }
  }
  return loose;
}

OutputCapture::OutputCapture(std::string dir) : dir_(std::move(dir)) {}

OutputCapture::~OutputCapture() { stop(); }

std::vector<std::string> errorLines(const std::string& text) {
  static const char* const kMarks[] = {"uncaught", "error", "critical", "exception"};
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack a newline; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* mark : kMarks) {
      if (lower.find(mark) != std::string::npos) {
        found.push_back(line);
        // A line with several marks is reported once.
        break;
      }
    }
    start = end + 1;
  }
  return found;
}

void OutputCapture::start() {
  if (capturing()) return;
  // Text buffered before the capture must go to the old target, so it is flushed before the
  // descriptors change.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  savedOut_ = ::dup(STDOUT_FILENO);
  savedErr_ = ::dup(STDERR_FILENO);
  // O_APPEND without truncation lets a second start() continue the same file, so earlier output
  // stays and sizes taken between two captures remain valid offsets.
  const int out =
      ::open(capturePath(dir_, "stdout").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int err =
      ::open(capturePath(dir_, "stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::close(out);
  ::close(err);
}

void OutputCapture::stop() {
  if (!capturing()) return;
  // Flushed while the descriptors still point at the files, or the last buffered text would land
  // in the restored streams.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::dup2(savedOut_, STDOUT_FILENO);
  ::dup2(savedErr_, STDERR_FILENO);
  ::close(savedOut_);
  ::close(savedErr_);
  // Back to -1, capturing() is false again and the destructor's stop() does nothing after an
  // explicit one.
  savedOut_ = savedErr_ = -1;
}

std::string OutputCapture::out() const {
  // During a capture, text may still sit in the C buffer and would be missing from the file.
  std::fflush(stdout);
  return readWhole(capturePath(dir_, "stdout"));
}

std::string OutputCapture::err() const {
  std::fflush(stderr);
  return readWhole(capturePath(dir_, "stderr"));
}

}  // namespace secrets
