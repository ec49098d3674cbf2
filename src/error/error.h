#pragma once
// The one error type of the native side. Commands return Result<T>; nothing throws across a
// command boundary.

#include <expected>
#include <string>
#include <utility>

namespace purlwick_lib::error {

// An I/O failure: either an operating-system error number or a message of our own.
struct IoError {
  int code = 0;         // errno value; 0 when `message` is the whole text
  std::string message;  // used when code == 0

  static IoError from_errno(int code);
  static IoError custom(std::string message);
  // "<strerror text> (os error N)" or the custom message.
  std::string text() const;
};

class PwkError {
 public:
  enum class Kind { WorkspaceNotConfigured, Io, Json, NotFound, UsePdfJs, Zip, Cancelled };

  static PwkError workspace_not_configured() { return PwkError(Kind::WorkspaceNotConfigured, {}); }
  static PwkError io(const IoError& e) { return PwkError(Kind::Io, e.text()); }
  static PwkError io_errno(int code) { return io(IoError::from_errno(code)); }
  static PwkError json(std::string message) { return PwkError(Kind::Json, std::move(message)); }
  static PwkError not_found(std::string what) { return PwkError(Kind::NotFound, std::move(what)); }
  static PwkError use_pdfjs() { return PwkError(Kind::UsePdfJs, {}); }
  static PwkError zip(std::string message) { return PwkError(Kind::Zip, std::move(message)); }
  static PwkError cancelled() { return PwkError(Kind::Cancelled, {}); }

  Kind kind() const { return kind_; }
  // The cause's own text (empty for the variants without payload).
  const std::string& cause() const { return cause_; }
  // The display text the page sees, e.g. "IO error: No such file or directory (os error 2)".
  std::string display() const;
  // The display text as a JSON string (what the bridge sends as the error value).
  std::string to_json() const;

  bool operator==(const PwkError&) const = default;

 private:
  PwkError(Kind kind, std::string cause) : kind_(kind), cause_(std::move(cause)) {}
  Kind kind_;
  std::string cause_;
};

}  // namespace purlwick_lib::error

namespace purlwick_lib {
using error::PwkError;
template <class T>
using Result = std::expected<T, PwkError>;
// Shorthand for returning an error from a function whose result is Result<T>.
inline std::unexpected<PwkError> fail(PwkError e) { return std::unexpected<PwkError>(std::move(e)); }
}  // namespace purlwick_lib
