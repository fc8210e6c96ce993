#pragma once
// The mail programs that keep their accounts in settings files on the drives to search: Eudora (types 3
// and 7), Pegasus Mail (4), Netscape Communicator (5) and TurnPike (10).
#include "manager/ClientContext.h"

namespace tesser {

// Gives the context the re-routing and restore routines of the file-based mail programs.
void RegisterFileClientRoutines(TClientContext& context);

}  // namespace tesser
