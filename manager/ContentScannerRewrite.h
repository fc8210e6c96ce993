#pragma once
// The copy of a message that the content scanner writes: the input copied up to each part-end offset of
// the part marks, with each part marked "REMOVE" left out (from its boundary line to the line end before
// the next boundary) and its "TEXT" lines, if any, written in its place with the input's own line ends.
// A removed part without a following offset ends the copy after its notice.
//
// Raises EContentScanError, having written nothing, when the marks are not part-end offsets rising
// through the input with "REMOVE" and "TEXT" entries after them; passes on the streams' errors.
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EContentScanError, Exception);

// Raises what RewriteByPartMarks would for the marks and the input, and writes nothing.
void CheckPartMarks(const std::vector<std::string>& marks, Stream& input);

void RewriteByPartMarks(const std::vector<std::string>& marks, Stream& input, Stream& output);

}  // namespace tesser
