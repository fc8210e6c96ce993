/*
 * Binds a set and a restore routine to each detection type; Eudora takes two entries because its
 * main account and its personalities lie in sections that are chosen differently.
 */
#include "manager/FileClients.h"

#include "manager/CommunicatorClient.h"
#include "manager/EudoraClient.h"
#include "manager/PegasusClient.h"
#include "manager/TurnPikeClient.h"

namespace tesser {

void RegisterFileClientRoutines(TClientContext& context) {
  context.SetRoutines(kDetectEudora, SetEudora, RestoreEudora);
  context.SetRoutines(kDetectEudoraPersonality, SetEudoraPersonality, RestoreEudoraPersonality);
  context.SetRoutines(kDetectPegasus, SetPegasus, RestorePegasus);
  context.SetRoutines(kDetectCommunicator, SetCommunicator, RestoreCommunicator);
  context.SetRoutines(kDetectTurnPike, SetTurnPike, RestoreTurnPike);
}

}  // namespace tesser
