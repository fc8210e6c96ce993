#pragma once
// setup-headless on the pages of the network and gateway installations: the answer file's [Fields] set
// their controls, and their buttons run as a person would press them: the installation type's button,
// "Add" for each entry of a list given, the server tests once.
#include <string_view>

#include "setup/HeadlessWalk.h"

namespace tesser {

// Whether the name is a field of these pages.
bool IsNetworkField(std::string_view name);

// Applies the fields of the active page; true when a button of the page moved the walk on itself.
bool ApplyNetworkFields(TSetupController& controller, const THeadlessAnswers& answers);

}  // namespace tesser
