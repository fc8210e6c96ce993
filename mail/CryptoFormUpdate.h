#pragma once
// The one update routine that every program showing the cryptography window runs from its engine's
// progress record: the proxy's routers, and the spool writer while it encrypts to files.
#include <memory>

#include "engine/ProgressUpdate.h"
#include "proxy/ProgressViews.h"

namespace tesser {

// One update of a program's cryptography window, done only while show is set and the record's state is
// busy (1). A close request releases the window and clears state and request; otherwise the window is made
// through views when missing (none without views), filled from the record and shown.
void UpdateCryptoForm(TProgressUpdate& progress, bool show, std::unique_ptr<ICryptoProgressView>& form,
                      IProgressViewFactory* views);

}  // namespace tesser
