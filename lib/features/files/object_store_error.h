// The error of a failed object-store upload.
#pragma once

#include <stdexcept>
#include <string>

namespace files {

class ObjectStoreError : public std::runtime_error {
 public:
  explicit ObjectStoreError(const std::string& message, int status = 0)
      : std::runtime_error(message), status_(status) {}
  // The HTTP status of the store's answer; 0 when there was none (transport, bad token).
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace files
