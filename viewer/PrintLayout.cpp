/*
 * Works out the row and page numbers from which the printer places a message, rejecting a page
 * that cannot hold a body row.
 */
#include "viewer/PrintLayout.h"

#include <limits>

namespace tesser {

TPrintLayout LayOutMessage(int page_height, int header_height, int body_height, int header_rows_end,
                           std::size_t body_lines) {
  if (header_height <= 0 || body_height <= 0 || page_height <= 0) throw EPrinter(kPageTooSmall);
  TPrintLayout layout;
  layout.HeaderHeight = header_height;
  layout.BodyHeight = body_height;
  // The 7 leaves room for the offset of 4 rows and the footer: height 1000 with rows of 10 gives
  // 93 rows, the last at 970 and the footer at 990.
  layout.RowsPerPage = page_height / body_height - 7;

  // The first body row must not start above the header row after "Subject:".
  const long long below_subject = static_cast<long long>(header_rows_end + 3) * header_height;
  long long first = header_rows_end;
  // Rounds up to a whole body row: m = 5, H = 30 and Hb = 10 give 240, hence row 20, which BodyY
  // puts at exactly 240.
  if ((first + 4) * body_height < below_subject) first = (below_subject + body_height - 1) / body_height - 4;
  // With m at least 5, passing this test also makes RowsPerPage positive, so the division below is
  // defined.
  if (first > layout.RowsPerPage) throw EPrinter(kPageTooSmall);
  layout.FirstBodyRow = static_cast<int>(first);

  const std::size_t on_first = static_cast<std::size_t>(layout.RowsPerPage - layout.FirstBodyRow + 1);
  const std::size_t per_page = static_cast<std::size_t>(layout.RowsPerPage);
  std::size_t pages = 1;
  // Rounds the overflow up to full pages: with 93 rows and first row 20, page 1 takes 74 lines and
  // a 75th makes 2 pages.
  if (body_lines > on_first) pages += (body_lines - on_first + per_page - 1) / per_page;
  if (pages > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw EPrinter(kPageTooSmall);
  layout.Pages = static_cast<int>(pages);
  return layout;
}

}  // namespace tesser
