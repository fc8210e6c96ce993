/*
 * Computes field heights and stacks the header fields from top to bottom, each position following
 * from the heights above it.
 */
#include "viewer/SendHeadLayout.h"

namespace tesser {

int SendFieldHeight(std::string_view text, int shown_lines) {
  const std::size_t line_break = text.find_first_of("\r\n");
  // A break at position 0 does not count, so such a text is tall only when two or more lines are
  // shown.
  const bool broken = line_break != std::string_view::npos && line_break > 0;
  return broken || shown_lines >= 2 ? kSendFieldTallHeight : kSendFieldHeight;
}

TSendHeadLayout SendHeadDraw(const int (&heights)[4]) {
  TSendHeadLayout layout;
  int top = 4;
  for (int i = 0; i < 4; ++i) {
    layout.FieldTop[i] = top;
    layout.LabelTop[i] = top + 4;
    if (i < 3) layout.ButtonTop[i] = top + 1;
    top += heights[i] + 2;
  }
  // The subject's label follows the BCC label by the BCC field's height.
  layout.LabelTop[3] = layout.LabelTop[2] + heights[2];
  // The 12 is 4 above, three gaps of 2 and 2 below: four fields of 16 give 76, and the last ends
  // at 74.
  layout.PanelHeight = heights[0] + heights[1] + heights[2] + heights[3] + 12;
  return layout;
}

}  // namespace tesser
