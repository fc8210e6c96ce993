#pragma once
// The wizard's pages and the lists that decide which of them a kind of installation walks through, in
// which order. Every list starts with the end mark and ends a walk at the next one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// The tab sheets, by their numbers; End is a list's empty entry, OverWrite the migration page.
enum class TPage {
  End,
  Page1,
  Page2,
  Page3,
  Page4,
  Page5,
  Page6,
  Page6a,
  Page7,
  Page8,
  Page9,
  Page10,
  Page11,
  Page12,
  Page13,
  Page14,
  Page15,
  Page16,
  Page19,
  Page20,
  Page21,
  Page22,
  Page23,
  Page24,
  Page25,
  Page26,
  Page27,
  Page28,
  Page31,
  Page32,
  Page33,
  Page34,
  Page35,
  Page36,
  OverWrite,
};

using TPageList = std::vector<TPage>;

// "1", "6a", "OverWrite", "E" for the end mark.
std::string PageName(TPage page);
// The page a name gives (any case for "6A" and "overwrite"); nullopt for anything else and for "E".
std::optional<TPage> PageByName(std::string_view name);

// The lists of the six kinds of walk.
TPageList StandardPageList();
TPageList BEDesktopPageList();
TPageList NetworkPageList();
TPageList GatewayPageList();
TPageList OverwritePageList();
TPageList OldVersionPageList();

}  // namespace tesser
