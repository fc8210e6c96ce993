#pragma once
// The authentication report files the proxy attaches to decrypted messages: ".QO0" for a failed and
// ".QO1" for a successful authentication (the extension in any case), and their lines.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

inline constexpr const char* kAuthFailedCaption = "Authentication of Message Failed";
inline constexpr const char* kAuthSuccessfulCaption = "Authentication of Message Successful";

// A larger report shows only its first part.
inline constexpr std::size_t kMaxAuthReportBytes = 1 << 20;

// The report window's caption for a report file; none for a path of any other kind.
std::optional<std::string> AuthReportCaption(std::string_view path);

// The lines of the file's first kMaxAuthReportBytes bytes, as bytes; a line ends at CR LF, LF or CR, and
// an end of line at the end of the file adds no empty line. Raises EFOpenError or EReadError (naming the
// file) when it cannot be read.
std::vector<std::string> ReadAuthReport(const std::string& path);

// The same split for text in memory.
std::vector<std::string> SplitReportLines(std::string_view text);

}  // namespace tesser
