/*
 * Checks how recipient text is split into items and how items are laid out as a folded header
 * value. The first test runs each text through both forms, "name:address" and display, by way of
 * Split, which starts from an empty list. The second feeds such "name:address" items to
 * FormatAddressHeader and checks the columns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/AddressText.h"

namespace tesser {
namespace {

using Items = std::vector<std::string>;

Items Split(const std::string& text, TAddressForm form) {
  Items items;
  SplitAddressText(text, items, form);
  return items;
}

TEST(AddressText, SplitInBothForms) {
  struct Case {
    const char* text;
    Items name_address;
    Items display;
  };
  const Case cases[] = {
      {"Joe Bloggs <box1>; box2", {"Joe Bloggs:box1", ":box2"}, {"\"Joe Bloggs\" <box1>", "box2"}},
      // "," ends an item even inside double quotes, and the state carries on into the next item.
      {"\"Bloggs, Joe\" <joe@x.org>", {"Bloggs:", "Joe:joe@x.org"}, {"\"Bloggs\" <>", "\"Joe\" <joe@x.org>"}},
      {"a@x.org;", {":a@x.org", ":"}, {"a@x.org", ""}},  // a trailing separator adds an empty item
      {"", {":"}, {""}},
      {"<a@x,b@y>", {":a@x", ":b@y"}, {"a@x", "b@y"}},  // "," ends an item inside brackets too
      {"\"Ann\r\n Lee\" <\r\nann@x>", {"Ann Lee:ann@x"}, {"\"Ann Lee\" <ann@x>"}},
      {"\"Quoted\" other <addr>", {"Quoted:addr"}, {"\"Quoted\" <addr>"}},
      {"  spaced@x  ,\tt@y ", {":spaced@x", ":t@y"}, {"spaced@x", "t@y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text, TAddressForm::NameAddress), c.name_address) << c.text;
    EXPECT_EQ(Split(c.text, TAddressForm::Display), c.display) << c.text;
  }
  // SplitAddressText adds to the list it is given and leaves earlier items in place.
  Items appended{"kept"};
  SplitAddressText("a@x", appended, TAddressForm::Display);
  EXPECT_EQ(appended, (Items{"kept", "a@x"}));
}

TEST(AddressText, HeaderValuesLineUpBehindTheirLabels) {
  const Items items = Split("Joe Bloggs <box1>; box2", TAddressForm::NameAddress);
  const std::string value = FormatAddressHeader("TO:", items);
  // "TO:" has 3 characters and gets 6 blanks: with the blank in "To: " the name starts at index
  // 10. The second line has 10 blanks plus the one that follows its empty name, hence 11.
  EXPECT_EQ(value, "      Joe Bloggs <box1>,\r\n           <box2>");
  const std::string header = "To: " + value;
  EXPECT_EQ(header.find("Joe"), 10u);  // column 11
  EXPECT_EQ(header.substr(header.find("\r\n") + 2, 11), std::string(10, ' ') + " ");

  EXPECT_EQ(FormatAddressHeader("TO:", {}), "");
  // A name with a dot is put in quotes, and one already quoted is not quoted again.
  EXPECT_EQ(FormatAddressHeader("CC:", {"J. Bloggs:j@x"}), "      \"J. Bloggs\" <j@x>");
  EXPECT_EQ(FormatAddressHeader("CC:", {"\"J. B\":j@x"}), "      \"J. B\" <j@x>");
  // This label is longer than the column, so the first line gets no blanks; the following lines
  // are still indented by 10.
  EXPECT_EQ(FormatAddressHeader("A very long label:", {"n:a", "m:b", ":c"}),
            "n <a>,\r\n          m <b>,\r\n           <c>");
  EXPECT_EQ(FormatAddressHeader("TO:", {"bare@x"}), "       <bare@x>");
}

}  // namespace
}  // namespace tesser
