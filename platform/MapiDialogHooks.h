/*
 * The one export of our Simple MAPI provider beyond the published ten: the dialogs a call may ask for
 * (MAPI_LOGON_UI, MAPI_DIALOG, MAPIAddress) are hooks that a host with a user interface registers for
 * its own thread. A call on a thread without hooks answers a dialog with MAPI_USER_ABORT, and a logon
 * that needs one fails with MAPI_E_LOGIN_FAILURE, so an unattended thread is never held by a dialog.
 */
#ifndef TESSER_PLATFORM_MAPIDIALOGHOOKS_H
#define TESSER_PLATFORM_MAPIDIALOGHOOKS_H

#include "platform/SimpleMapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every hook answers SUCCESS_SUCCESS or MAPI_USER_ABORT; a missing hook counts as MAPI_USER_ABORT. */
typedef struct {
  void* context; /* handed to every hook */

  /* Logon dialog: suggested is the profile asked for, or the default one. Fills profile and password
     (zero-terminated, at most the given sizes with the terminator); the provider then checks them. */
  MAPI_ULONG(*Logon)
  (void* context, const char* suggested, char* profile, MAPI_ULONG profileSize, char* password,
   MAPI_ULONG passwordSize);

  /* Resolve dialog for a name that matched several entries, or none: candidates are the matching
     entries, or the whole address book. Sets *chosen to an index below nCandidates. */
  MAPI_ULONG(*ResolveName)
  (void* context, const char* name, MAPI_ULONG nCandidates, const MapiRecipDesc* candidates,
   MAPI_ULONG* chosen);

  /* Send dialog: shows the message as the caller gave it and lets the user edit its recipients. On
     SUCCESS_SUCCESS the message goes to the recipients handed back through *newRecips (its own memory,
     read before the hook is called again) and *nNewRecips; each class must be MAPI_TO, MAPI_CC or
     MAPI_BCC, and one given by name alone is looked up in the address book. */
  MAPI_ULONG(*SendMail)
  (void* context, const MapiMessage* message, MAPI_ULONG* nNewRecips, const MapiRecipDesc** newRecips);

  /* Address book: entries are the provider's address book, recips the starting recipients. The hook
     hands back its choice as the send hook does. */
  MAPI_ULONG(*Address)
  (void* context, const char* caption, MAPI_ULONG nEditFields, const char* labels, MAPI_ULONG nEntries,
   const MapiRecipDesc* entries, MAPI_ULONG nRecips, const MapiRecipDesc* recips, MAPI_ULONG* nNewRecips,
   const MapiRecipDesc** newRecips);
} TesserMapiDialogHooks;

/* Registers hooks for the calling thread (copied), or removes them when hooks is NULL; a thread removes
   its hooks before it ends. */
typedef MAPI_ULONG (*LPTESSERMAPISETDIALOGHOOKS)(const TesserMapiDialogHooks* hooks);

#define TESSER_MAPI_SET_DIALOG_HOOKS "TesserMapiSetDialogHooks"

#ifdef __cplusplus
}
#endif

#endif /* TESSER_PLATFORM_MAPIDIALOGHOOKS_H */
