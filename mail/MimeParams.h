#pragma once
// Parameters of a Content-Type or Content-Disposition value read the way mail programs write names:
// plain or quoted, RFC 2231 extended ("name*=UTF-8''a%20b", also continued as "name*0*=", "name*1*=")
// and RFC 2047 encoded words inside the value. Character sets are not converted: the bytes are kept.
#include <string>
#include <string_view>

namespace tesser {

// The decoded value of parameter name (case ignored) in a header value, such as "filename" in
// `attachment; filename*=UTF-8''M%C3%A4rz.pdf`; the extended form wins over a plain one. "" when the
// value has no such parameter. Never raises; the parse is linear in the value.
std::string MimeParam(std::string_view value, std::string_view name);

}  // namespace tesser
