// Names and files of downloads inside the download folder.
//
//   std::string name = files::safeDownloadName(content.filename(), msgId);  // "report.pdf"
//   files::DownloadFolder folder(dir);                 // opened once, every name inside it
//   std::string free = folder.freeName(name);         // "report(1).pdf" when taken
//   int fd = folder.createTemporary(name, temp);       // hidden, O_EXCL | O_NOFOLLOW
//   std::string final = folder.publish(temp, free);   // renamed without replacing
//
// A name that another user chose never leaves the folder: it is reduced to one path
// component, and every file is created and renamed relative to the folder's descriptor,
// never following a link and never replacing a file.
#pragma once

#include <string>
#include <utility>

namespace files {

// The name after its last "/" or "\", control characters removed; empty, "." and ".."
// become `fallback` (the message id). Cut at a character boundary to fit a file name.
std::string safeDownloadName(const std::string& fileName, const std::string& fallback);

// The name a download takes from its address: the last segment of the address's path (no
// query or fragment; a trailing "/" ignored), percent-decoded. Still to be passed through
// safeDownloadName, since decoding may bring back "/" or "..".
std::string fileNameOfAddress(const std::string& url);

// (base, extension): the extension from the last "." (dot included), "" without one.
std::pair<std::string, std::string> splitFileName(const std::string& name);

// base + "(" + n + ")" + extension; n = 0 is the name itself.
std::string numberedName(const std::string& name, int n);

class DownloadFolder {
 public:
  // Creates the folder when missing; valid() tells whether it could be opened.
  explicit DownloadFolder(std::string path);
  // Takes over an open folder descriptor (-1: invalid); `path` only names it.
  DownloadFolder(int dirFd, std::string path) : path_(std::move(path)), fd_(dirFd) {}
  ~DownloadFolder();
  DownloadFolder(const DownloadFolder&) = delete;
  DownloadFolder& operator=(const DownloadFolder&) = delete;

  bool valid() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

  // The first of name, base(1)ext, base(2)ext ... that names nothing in the folder (a
  // dangling link counts as taken).
  std::string freeName(const std::string& name) const;
  // A new hidden file beside `name` for writing, its name in `temporaryName`; -1 on failure.
  // The caller closes the descriptor.
  int createTemporary(const std::string& name, std::string& temporaryName) const;
  // Renames the temporary file to `name`, or to the next free name when that one was taken
  // meanwhile; the name it got, "" on failure (the temporary file then stays).
  std::string publish(const std::string& temporaryName, const std::string& name) const;
  void remove(const std::string& name) const;
  // A regular file of that name exists directly in the folder.
  bool holdsFile(const std::string& name) const;

 private:
  std::string path_;
  int fd_ = -1;
};

// Whether `path` names a regular file directly inside the folder `dir` (no link followed).
bool isFileInFolder(const std::string& path, const std::string& dir);

}  // namespace files
