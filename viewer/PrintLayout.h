#pragma once
// Where the rows of a printed message go. Page 1 holds the header block in rows of the header line height
// H (row k at k × H); the body rows of every page use the body font's own line height Hb (row r at
// (r + 4) × Hb), as does the footer, so a body font of another size neither runs off the page nor over
// the header. With equal heights every position is that of a single line height.
#include <cstddef>

#include "platform/Exception.h"

namespace tesser {

// The printer cannot print (a page too small, no printer to print on).
TM_DECLARE_EXCEPTION(EPrinter, Exception);

inline constexpr const char* kPageTooSmall = "The page is too small to print this message";

struct TPrintLayout {
  int HeaderHeight = 0;  // H
  int BodyHeight = 0;    // Hb
  int RowsPerPage = 0;   // L: the last body row of a page
  int FirstBodyRow = 0;  // of page 1
  int Pages = 1;         // N, at least 1

  int FirstRow(int page) const { return page == 1 ? FirstBodyRow : 1; }
  int BodyY(int row) const { return (row + 4) * BodyHeight; }
  int FooterY() const { return (RowsPerPage + 6) * BodyHeight; }
};

// header_rows_end is m, the first body row the header block leaves on page 1 (5, 6 or 7): page 1's body
// starts at row m, or at the first row below the "Subject:" row (row m - 2 of the header) when row m
// would lie above that. L = page height / Hb - 7. Raises EPrinter kPageTooSmall when page 1 holds no body
// row (nothing may be printed then).
TPrintLayout LayOutMessage(int page_height, int header_height, int body_height, int header_rows_end,
                           std::size_t body_lines);

}  // namespace tesser
