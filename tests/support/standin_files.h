// Chat files and images of the stand-in service: CDN files served streamed (large, slow, cut
// off, without a Content-Length), the download record endpoint v1/msg/file-download-record
// (JSON), and the image list v1/msg/pic-list-message-by-mid-seq over a MessagesStandin's
// histories: the image messages around a sequence (it included), recalled ones too,
// newest first.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/standin_stream.h"

namespace standin {

class MessagesStandin;
class StandinService;

class FilesStandin {
 public:
  explicit FilesStandin(StandinService& service);

  // Serves GET `path` (below the service's root) with a streamed body of that type.
  void serveFile(const std::string& path, StreamedBody body,
                 const std::string& contentType = "application/octet-stream");
  // The address of a served path.
  std::string url(const std::string& path) const;

  // While set, the record endpoint answers 500.
  void setRecordFailing(bool failing);
  // The JSON bodies of the record requests, in order, and their Device-Id headers.
  std::vector<nlohmann::json> records() const;
  std::vector<std::string> recordDeviceIds() const;

  struct State;

 private:
  StandinService& service_;
  std::shared_ptr<State> state_;
};

// Registers the image list over `histories` (which must outlive the service's use of it).
void serveImageLists(StandinService& service, const MessagesStandin& histories);

// The demo of `make run`: the files chat (pdf, txt, .exe, a name without extension, a
// 200 MB file served slowly, one cut off mid-body, one without Content-Length) and 40 image
// messages (some recalled, one PNG at a ".jpg" address) added to the demo chat with 王芳,
// the record endpoint and the image list.
void installFilesDemo(StandinService& service);

}  // namespace standin
