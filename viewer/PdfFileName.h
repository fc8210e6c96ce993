#pragma once
// The file name offered for a message printed into a PDF file: the print job's title (it holds the
// message's subject, which the sender chose) made a plain name of one folder: "/" and control characters
// become "_", and the name is cut to fit a file system's 255 bytes without splitting a UTF-8 character.
#include <string>
#include <string_view>

namespace tesser {

std::string PdfFileName(std::string_view job_title);

}  // namespace tesser
