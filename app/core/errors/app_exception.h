// The app's own errors. Screens show an error's whole text form, prefix and cause included,
// so `toString` is part of what the user reads.
#pragma once

#include <exception>
#include <string>

namespace volmera {

class AppException : public std::exception {
 public:
  // `cause` is the underlying failure (in practice the channel's error reply), or none.
  explicit AppException(std::string message, std::exception_ptr cause = nullptr);

  const std::string& message() const { return message_; }
  const std::exception_ptr& cause() const { return cause_; }

  // "AppException: <message> (caused by: <cause's text, or null>)", for every subclass too.
  const std::string& toString() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string message_;
  std::exception_ptr cause_;
  std::string text_;
};

// A scan or search failed on the native side.
class ScanException : public AppException {
 public:
  using AppException::AppException;
};

// A cleanup, recycle or uninstaller operation failed.
class FileOperationException : public AppException {
 public:
  using AppException::AppException;
};

// A query of drives or installed programs failed.
class NativePluginException : public AppException {
 public:
  using AppException::AppException;
};

// The text form of a caught error: an exception's what(), "null" for none.
std::string describeError(const std::exception_ptr& error);

}  // namespace volmera
