/*
 * Turns failures into text: an error number or a custom message becomes the cause, display puts
 * the kind's prefix before it, and to_json quotes the result.
 */
#include "error/error.h"

#include <string.h>

#include "json/value.h"

namespace purlwick_lib::error {

IoError IoError::from_errno(int code) { return IoError{code, {}}; }

IoError IoError::custom(std::string message) { return IoError{0, std::move(message)}; }

std::string IoError::text() const {
  if (code == 0) return message;
  char buf[256];
  // GNU strerror_r: returns the text, which may or may not live in buf.
  const char* msg = strerror_r(code, buf, sizeof buf);
  // Copied into a string here because msg may point into buf, which ends with this call. Code 13
  // gives "Permission denied (os error 13)".
  return std::string(msg) + " (os error " + std::to_string(code) + ")";
}

std::string PwkError::display() const {
  switch (kind_) {
    case Kind::WorkspaceNotConfigured:
      return "Workspace not configured";
    case Kind::Io:
      return "IO error: " + cause_;
    case Kind::Json:
      return "JSON error: " + cause_;
    case Kind::NotFound:
      return "Not found: " + cause_;
    case Kind::UsePdfJs:
      return "USE_PDFJS";
    case Kind::Zip:
      return "ZIP error: " + cause_;
    case Kind::Cancelled:
      return "Cancelled";
  }
  // Reached only by a value outside the enum, since every Kind returns above.
  return {};
}

std::string PwkError::to_json() const {
  std::string out;
  json::append_quoted(out, display());
  return out;
}

}  // namespace purlwick_lib::error
