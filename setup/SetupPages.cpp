/*
 * Keeps the fixed data behind the wizard's walks: a table pairing each page with its short name,
 * and one function for each page order. PageName and PageByName scan the same table in opposite
 * directions, so a name written by one is understood by the other, except for the end mark. Each
 * list function returns a new vector, which the caller may change without touching the others.
 */
#include "setup/SetupPages.h"

#include <array>
#include <utility>

#include "platform/AsciiText.h"

namespace tesser {
namespace {

using P = TPage;

// A new page needs a row here and a higher count. A row too many does not compile, while a count
// too high compiles and leaves empty rows that read as End.
constexpr std::array<std::pair<TPage, std::string_view>, 35> kNames{{
    {P::End, "E"},       {P::Page1, "1"},     {P::Page2, "2"},       {P::Page3, "3"},     {P::Page4, "4"},
    {P::Page5, "5"},     {P::Page6, "6"},     {P::Page6a, "6a"},     {P::Page7, "7"},     {P::Page8, "8"},
    {P::Page9, "9"},     {P::Page10, "10"},   {P::Page11, "11"},     {P::Page12, "12"},   {P::Page13, "13"},
    {P::Page14, "14"},   {P::Page15, "15"},   {P::Page16, "16"},     {P::Page19, "19"},   {P::Page20, "20"},
    {P::Page21, "21"},   {P::Page22, "22"},   {P::Page23, "23"},     {P::Page24, "24"},   {P::Page25, "25"},
    {P::Page26, "26"},   {P::Page27, "27"},   {P::Page28, "28"},     {P::Page31, "31"},   {P::Page32, "32"},
    {P::Page33, "33"},   {P::Page34, "34"},   {P::Page35, "35"},     {P::Page36, "36"},   {P::OverWrite, "OverWrite"},
}};

}  // namespace

std::string PageName(TPage page) {
  for (const auto& [p, name] : kNames)
    if (p == page) return std::string(name);
  return "?";
}

std::optional<TPage> PageByName(std::string_view name) {
  for (const auto& [p, text] : kNames)
    if (p != P::End && SameTextAscii(text, name)) return p;
  return std::nullopt;
}

TPageList StandardPageList() {
  return {P::End,   P::Page1,  P::Page2,  P::Page3,  P::Page4,  P::Page5,  P::Page6,
          P::Page28, P::Page7, P::Page8,  P::Page9,  P::Page10, P::Page11, P::Page12,
          P::Page13, P::Page14, P::Page15, P::Page16, P::Page19, P::End};
}

TPageList BEDesktopPageList() {
  return {P::End,   P::Page25, P::Page2,  P::Page3,  P::Page4,  P::Page5,  P::Page6,
          P::Page6a, P::Page28, P::Page7, P::Page8,  P::Page9,  P::Page10, P::Page11,
          P::Page12, P::Page13, P::Page14, P::Page15, P::Page16, P::Page19, P::End};
}

// A second, short walk follows the middle end mark: OverWrite, then Page27. Page27 thus occurs
// twice, and a search from the front finds the one in the main walk.
TPageList NetworkPageList() {
  return {P::End,    P::Page25, P::Page21, P::Page2,  P::Page27, P::Page31, P::Page4,  P::Page5,
          P::Page6,  P::Page6a, P::Page22, P::Page23, P::Page24, P::Page9,  P::Page10, P::Page12,
          P::Page14, P::Page26, P::Page19, P::End,    P::OverWrite, P::Page27, P::End};
}

TPageList GatewayPageList() {
  return {P::End,    P::Page25, P::Page21, P::Page2,  P::Page27, P::Page31, P::Page24,    P::Page4,  P::Page5,
          P::Page6,  P::Page6a, P::Page20, P::Page32, P::Page33, P::Page34, P::Page35,    P::Page36, P::Page9,
          P::Page10, P::Page12, P::Page14, P::Page26, P::Page19, P::End,    P::OverWrite, P::Page27, P::End};
}

// Must begin with Page14, the page OkMigrateClick activates for a same-line update.
TPageList OverwritePageList() { return {P::End, P::Page14, P::Page15, P::Page16, P::Page19, P::End}; }

// Page2, Page9 and Page10 are left out, so Page8 leads directly to Page11. OkMigrateClick enters
// this walk at Page3.
TPageList OldVersionPageList() {
  return {P::End,    P::Page3,  P::Page4,  P::Page5,  P::Page6,  P::Page28, P::Page7, P::Page8,
          P::Page11, P::Page12, P::Page13, P::Page14, P::Page15, P::Page16, P::Page19, P::End};
}

}  // namespace tesser
