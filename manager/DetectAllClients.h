#pragma once
// The detection run over every mail program of this machine: the accounts protected before are first
// given their own servers back (last first), so no detector reads an alias; then the ten kinds of mail
// program are detected in a fixed order, the accounts found become the folder's "UNINSTALL" records,
// and their reply addresses are collected. The caller disables its controls meanwhile; the run pumps
// messages after each caption.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineUi.h"
#include "manager/ClientContext.h"

namespace tesser {

// Shows one step of the run: a mail program's name, then "Finished".
using TDetectProgress = std::function<void(std::string_view caption)>;

// Gives the context the re-routing and restore routines of every kind of mail program.
void RegisterAllClientRoutines(TClientContext& context);

// Runs detection with the context's search drives (registering every routine); ui asks for mailbox
// passwords. reply_addresses gets the accounts' reply addresses, sorted, without duplicates. ClientList
// is empty afterwards. A detector that fails is skipped. Raises EClientRecord or EIniFileException when
// WS.INI cannot be read, or cannot hold what was found (the stored records are left as they were then).
void DetectAllClients(TClientContext& context, IEngineUi& ui, const TDetectProgress& progress,
                      std::vector<std::string>& reply_addresses);

}  // namespace tesser
