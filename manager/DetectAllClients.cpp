/*
 * Puts previously recorded accounts back to their own settings, detects the installed mail
 * programs afresh, and stores the result. The context's client list carries the data: it is loaded
 * with the old records, emptied, filled by the detectors, saved, read for reply addresses and
 * emptied again. Failures in restoring or detecting are contained one by one, while a failed load
 * or save ends the run.
 */
#include "manager/DetectAllClients.h"

#include <exception>
#include <utility>

#include "manager/CalypsoClient.h"
#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/CommunicatorClient.h"
#include "manager/EudoraClient.h"
#include "manager/FileClients.h"
#include "manager/PegasusClient.h"
#include "manager/RegistryClientDetect.h"
#include "manager/RegistryClientRouting.h"
#include "manager/TurnPikeClient.h"
#include "platform/MessagePump.h"

namespace tesser {

void RegisterAllClientRoutines(TClientContext& context) {
  RegisterRegistryClientRoutines(context);
  RegisterFileClientRoutines(context);
  RegisterCalypsoRoutines(context);
}

void DetectAllClients(TClientContext& context, IEngineUi& ui, const TDetectProgress& progress,
                      std::vector<std::string>& reply_addresses) {
  // Comes first because the restore loop below runs before any detector and relies on the restore
  // routines registered here.
  RegisterAllClientRoutines(context);
  auto show = [&progress](std::string_view caption) {
    // The callback may be empty; messages are pumped either way.
    if (progress) progress(caption);
    ProcessMessages();
  };

  LoadActiveClients(context);
  // The old records move to a local list, so the detectors do not add to them.
  std::vector<TMailClientRecord> active = std::move(context.ClientList());
  context.ClientList().clear();
  // With records 1, 2, 3 the order is 3, 2, 1, so a setting held by two of them ends with the
  // earlier record's value.
  for (auto record = active.rbegin(); record != active.rend(); ++record) {
    try {
      RestoreClientSettings(context, *record);
    } catch (const std::exception&) {
      // A mail program whose settings cannot be written back is detected as it is.
    }
  }

  const std::pair<const char*, std::function<void()>> detectors[] = {
      {"Netscape Navigator", [&] { DetectNetscapeNavigator(context); }},
      {"MS Exchange", [&] { DetectExchange(context); }},
      {"Eudora Pro and Light", [&] { DetectEudora(context); }},
      {"Pegasus Mail", [&] { DetectPegasus(context); }},
      {"MS Internet Mail", [&] { DetectInternetMail(context); }},
      {"TurnPike", [&] { DetectTurnPike(context); }},
      {"Netscape Communicator", [&] { DetectCommunicator(context); }},
      {"MS Outlook", [&] { DetectOutlookExpress(context); }},
      {"Calypso and Letterbox", [&] { DetectCalypso(context, ui); }},
  };
  for (const auto& [caption, detect] : detectors) {
    show(caption);
    // The caption is shown outside the try, so an exception from the callback ends the run before
    // anything is saved.
    try {
      detect();
    } catch (const std::exception&) {
      // One kind of mail program that fails leaves the others detected.
    }
  }

  try {
    // Saving precedes the collection of addresses, so a failed save leaves reply_addresses
    // untouched.
    SaveClientList(context.Folder(), context.ClientList());
  } catch (const std::exception&) {
    context.ClientList().clear();
    throw;
  }
  CollectReplyAddresses(context, reply_addresses);
  show("Finished");
  context.ClientList().clear();
}

}  // namespace tesser
