#pragma once
// Raw header lines and the routines that read values out of them.
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// Header lines as read or to be written, one line per item; continuation lines are items of their own.
using TmsHeaders = std::vector<std::string>;

// The value of the first header "name:" (case ignored; the colon may be given or not): the line after
// the colon and the one character after it, trimmed, joined by one blank with its continuation lines
// (lines without any colon, or beginning with a blank or tab), each trimmed. Encoded words are decoded,
// except in Content-Type and X-UIDL. "" when there is no such header.
std::string HeaderFieldValue(const TmsHeaders& lines, std::string_view name);

// The same value with its encoded words left as written, for values whose parameters are read one by
// one (an encoded word may decode to a quote or a ";").
std::string HeaderFieldText(const TmsHeaders& lines, std::string_view name);

// The comma-separated items of every header "name:" (case ignored) with its continuation lines, each
// trimmed and decoded. Commas inside double quotes (or, in a text without double quotes, inside single
// quotes) do not split.
std::vector<std::string> GetHeaderAddressList(const TmsHeaders& lines, std::string_view name);

// Removes the first header "name:" (case ignored) and the lines after it that begin with a blank or tab.
void DeleteHeader(TmsHeaders& lines, std::string_view name);

}  // namespace tesser
