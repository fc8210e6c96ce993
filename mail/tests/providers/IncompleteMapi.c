/* A Simple MAPI provider with nine of the ten calls: MAPISaveMail is missing. Every call fails. */
#include "platform/SimpleMapi.h"

/* Default visibility keeps these functions in the library's symbol table even when it is built
   with hidden symbols, so a caller can look each one up by name. */
#define EXPORT __attribute__((visibility("default")))

/* The casts to void only mark the parameters as used, here and in the functions below. Nothing is
   stored through session, so the caller's handle keeps its earlier value. */
EXPORT MAPI_ULONG MAPILogon(MAPI_ULONG_PTR ui, char* profile, char* password, MAPI_FLAGS flags,
                            MAPI_ULONG reserved, LPLHANDLE session) {
  (void)ui, (void)profile, (void)password, (void)flags, (void)reserved, (void)session;
  return MAPI_E_FAILURE;
}
/* The session is not checked, so any handle gets the same failure. */
EXPORT MAPI_ULONG MAPILogoff(LHANDLE session, MAPI_ULONG_PTR ui, MAPI_FLAGS flags, MAPI_ULONG reserved) {
  (void)session, (void)ui, (void)flags, (void)reserved;
  return MAPI_E_FAILURE;
}
/* The message is never read, so even a null pointer gives the plain failure code. */
EXPORT MAPI_ULONG MAPISendMail(LHANDLE session, MAPI_ULONG_PTR ui, lpMapiMessage message, MAPI_FLAGS flags,
                               MAPI_ULONG reserved) {
  (void)session, (void)ui, (void)message, (void)flags, (void)reserved;
  return MAPI_E_FAILURE;
}
/* The id buffer is left untouched, and a caller must not read a message id from it after this
   failure. */
EXPORT MAPI_ULONG MAPIFindNext(LHANDLE session, MAPI_ULONG_PTR ui, char* type, char* seed, MAPI_FLAGS flags,
                               MAPI_ULONG reserved, char* id) {
  (void)session, (void)ui, (void)type, (void)seed, (void)flags, (void)reserved, (void)id;
  return MAPI_E_FAILURE;
}
/* No message is allocated and the output pointer is not set, so there is nothing for the caller to
   free. */
EXPORT MAPI_ULONG MAPIReadMail(LHANDLE session, MAPI_ULONG_PTR ui, char* id, MAPI_FLAGS flags,
                               MAPI_ULONG reserved, lpMapiMessage* message) {
  (void)session, (void)ui, (void)id, (void)flags, (void)reserved, (void)message;
  return MAPI_E_FAILURE;
}
/* The failure does not depend on whether id names a message. */
EXPORT MAPI_ULONG MAPIDeleteMail(LHANDLE session, MAPI_ULONG_PTR ui, char* id, MAPI_FLAGS flags,
                                 MAPI_ULONG reserved) {
  (void)session, (void)ui, (void)id, (void)flags, (void)reserved;
  return MAPI_E_FAILURE;
}
/* pv is not released. No function here hands out memory, so no buffer of this provider can reach
   it. */
EXPORT MAPI_ULONG MAPIFreeBuffer(void* pv) {
  (void)pv;
  return MAPI_E_FAILURE;
}
/* Neither the new count nor the new recipient list is written, so both hold whatever the caller
   put there. */
EXPORT MAPI_ULONG MAPIAddress(LHANDLE session, MAPI_ULONG_PTR ui, char* caption, MAPI_ULONG edit_fields,
                              char* labels, MAPI_ULONG n, lpMapiRecipDesc recips, MAPI_FLAGS flags,
                              MAPI_ULONG reserved, MAPI_ULONG* n_new, lpMapiRecipDesc* new_recips) {
  (void)session, (void)ui, (void)caption, (void)edit_fields, (void)labels, (void)n, (void)recips, (void)flags,
      (void)reserved, (void)n_new, (void)new_recips;
  return MAPI_E_FAILURE;
}
/* recip is not set either, so the return code must be checked before it is used. */
EXPORT MAPI_ULONG MAPIResolveName(LHANDLE session, MAPI_ULONG_PTR ui, char* name, MAPI_FLAGS flags,
                                  MAPI_ULONG reserved, lpMapiRecipDesc* recip) {
  (void)session, (void)ui, (void)name, (void)flags, (void)reserved, (void)recip;
  return MAPI_E_FAILURE;
}
