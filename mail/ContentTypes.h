#pragma once
// Media types of files by their extension.
#include <functional>
#include <string>
#include <string_view>

namespace tesser {

// Answers the media type of an extension (with its dot, lower case), "" when unknown.
using ContentTypeLookup = std::function<std::string(std::string_view extension)>;

// The media type of a file name's extension; "application/octet-stream" when there is none or the
// lookup knows none.
std::string ContentTypeOfFile(std::string_view fileName);

// Replaces the lookup (tests inject a table); an empty function restores the system table.
void SetContentTypeLookup(ContentTypeLookup lookup);

// The lookup over a mime.types file ("type ext ext ..." lines, "#" comments; the first type of an
// extension wins). A missing file gives an empty table.
ContentTypeLookup MimeTypesFileLookup(const std::string& path);

}  // namespace tesser
