// Looking for known secret values (canaries) where they must never appear: captured
// output, report bodies and the files of the data folder, and checking that folder's modes.
#pragma once

#include <string>
#include <vector>

namespace secrets {

struct Canary {
  std::string name;   // what it stands for, e.g. "session token"
  std::string value;  // the secret itself
};

// The value as written, in Base64 (standard and URL-safe, the characters that stay the same
// at each of the three positions it can take inside a longer encoded text), in hexadecimal
// (both cases) and percent-encoded, each named: {"plain", value}, {"base64", ...}, ...
// Duplicates are dropped.
std::vector<std::pair<std::string, std::string>> encodedForms(const std::string& value);

// One line per form of a canary found in `text`: "<where>: <name> (<form>)".
std::vector<std::string> findCanaries(const std::string& where, const std::string& text,
                                      const std::vector<Canary>& canaries);

// findCanaries over every regular file below `dir`, named by its path.
std::vector<std::string> scanFolder(const std::string& dir, const std::vector<Canary>& canaries);

// Every folder below and including `dir` that is not 0700 and every file that is readable
// or writable by anyone but its owner, one line each.
std::vector<std::string> looseModes(const std::string& dir);

// The permission bits of `path`, or -1 when it does not exist.
int modeOf(const std::string& path);

// Standard output and standard error of the whole process (every thread, C and C++
// streams) sent to two files from start() until stop().
// The lines of `text` that report an error: an uncaught exception of a task, an error or a
// critical warning, whatever the case of the word.
std::vector<std::string> errorLines(const std::string& text);

class OutputCapture {
 public:
  explicit OutputCapture(std::string dir);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  void start();
  void stop();
  bool capturing() const { return savedOut_ >= 0; }

  // What was written so far (also while capturing).
  std::string out() const;
  std::string err() const;

 private:
  std::string dir_;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

}  // namespace secrets
