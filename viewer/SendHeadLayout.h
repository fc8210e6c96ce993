#pragma once
// Where the compose window's header panel puts its fields: To, CC, BCC and the subject one under the
// other, each 2 pixels below the one before, a recipient field twice as high when its text runs over more
// than one line; each label 4 and each "..." button 1 pixel below its field's top.
#include <string_view>

namespace tesser {

inline constexpr int kSendFieldHeight = 16;
inline constexpr int kSendFieldTallHeight = 32;

// The height of a recipient field: tall when its text holds a line break after the first character or
// the field shows two or more lines.
int SendFieldHeight(std::string_view text, int shown_lines);

struct TSendHeadLayout {
  int FieldTop[4] = {};   // To, CC, BCC, subject
  int LabelTop[4] = {};   // their labels
  int ButtonTop[3] = {};  // the "..." buttons of To, CC and BCC
  int PanelHeight = 0;
};

// The layout for the four fields' heights (To, CC, BCC, subject).
TSendHeadLayout SendHeadDraw(const int (&heights)[4]);

}  // namespace tesser
