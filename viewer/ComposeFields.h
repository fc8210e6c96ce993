#pragma once
// The compose window's recipient fields as lists and back: the lines the mail client takes, the items the
// address window shows, and a list of chosen recipients written into a field.
#include <string>
#include <vector>

namespace tesser {

// The lines of a field that hold more than blanks.
std::vector<std::string> FieldLines(const std::string& field);

// The display-form items of a field, without empty ones (a trailing separator).
std::vector<std::string> DisplayItems(const std::string& field);

// The items joined by ",", as a field shows chosen recipients.
std::string JoinedItems(const std::vector<std::string>& items);

}  // namespace tesser
