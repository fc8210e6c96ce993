/*
 * Simple MAPI: the structures, constants, result codes and function types of the published mail
 * interface, for the binding that loads a provider at run time and for our own provider libmapi32.so.
 * Written for this suite; plain C so that any provider can be built against it.
 *
 * Integer widths follow the published interface: ULONG and FLAGS are 32 bits, a session handle and the
 * window parameter are pointer-sized. Texts are zero-terminated byte strings.
 */
#ifndef TESSER_PLATFORM_SIMPLEMAPI_H
#define TESSER_PLATFORM_SIMPLEMAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t MAPI_ULONG;
typedef uint32_t MAPI_FLAGS;
typedef uintptr_t MAPI_ULONG_PTR;
typedef uintptr_t LHANDLE, *LPLHANDLE;

/* A recipient or the originator of a message. */
typedef struct {
  MAPI_ULONG ulReserved;   /* 0 */
  MAPI_ULONG ulRecipClass; /* MAPI_ORIG, MAPI_TO, MAPI_CC or MAPI_BCC */
  char* lpszName;          /* display name */
  char* lpszAddress;       /* address, as the provider writes it; may be NULL */
  MAPI_ULONG ulEIDSize;    /* bytes at lpEntryID */
  void* lpEntryID;         /* the provider's own identifier of the entry */
} MapiRecipDesc, *lpMapiRecipDesc;

/* An attached file. */
typedef struct {
  MAPI_ULONG ulReserved; /* 0 */
  MAPI_FLAGS flFlags;    /* MAPI_OLE, MAPI_OLE_STATIC or 0 for a data file */
  MAPI_ULONG nPosition;  /* character position in the note text; (MAPI_ULONG)-1 for none */
  char* lpszPathName;    /* full path of the file */
  char* lpszFileName;    /* name shown to the recipient; NULL: the file-name part of the path */
  void* lpFileType;      /* reserved; NULL */
} MapiFileDesc, *lpMapiFileDesc;

/* One message. */
typedef struct {
  MAPI_ULONG ulReserved;    /* 0 */
  char* lpszSubject;        /* NULL: no subject */
  char* lpszNoteText;       /* NULL: no text */
  char* lpszMessageType;    /* NULL: an interpersonal message */
  char* lpszDateReceived;   /* "YYYY/MM/DD HH:MM" */
  char* lpszConversationID; /* NULL: none */
  MAPI_FLAGS flFlags;       /* MAPI_UNREAD, MAPI_RECEIPT_REQUESTED, MAPI_SENT */
  lpMapiRecipDesc lpOriginator;
  MAPI_ULONG nRecipCount;
  lpMapiRecipDesc lpRecips;
  MAPI_ULONG nFileCount;
  lpMapiFileDesc lpFiles;
} MapiMessage, *lpMapiMessage;

/* Recipient classes. */
#define MAPI_ORIG 0
#define MAPI_TO 1
#define MAPI_CC 2
#define MAPI_BCC 3

/* Message flags. */
#define MAPI_UNREAD 0x00000001
#define MAPI_RECEIPT_REQUESTED 0x00000002
#define MAPI_SENT 0x00000004

/* Attachment flags. */
#define MAPI_OLE 0x00000001
#define MAPI_OLE_STATIC 0x00000002

/* Call flags. */
#define MAPI_LOGON_UI 0x00000001
#define MAPI_NEW_SESSION 0x00000002
#define MAPI_DIALOG 0x00000008
#define MAPI_UNREAD_ONLY 0x00000020
#define MAPI_ENVELOPE_ONLY 0x00000040
#define MAPI_PEEK 0x00000080
#define MAPI_GUARANTEE_FIFO 0x00000100
#define MAPI_BODY_AS_FILE 0x00000200
#define MAPI_AB_NOMODIFY 0x00000400
#define MAPI_SUPPRESS_ATTACH 0x00000800
#define MAPI_FORCE_DOWNLOAD 0x00001000
#define MAPI_LONG_MSGID 0x00004000

/* Result codes. */
#define SUCCESS_SUCCESS 0
#define MAPI_USER_ABORT 1
#define MAPI_E_FAILURE 2
#define MAPI_E_LOGIN_FAILURE 3
#define MAPI_E_DISK_FULL 4
#define MAPI_E_INSUFFICIENT_MEMORY 5
#define MAPI_E_ACCESS_DENIED 6
#define MAPI_E_TOO_MANY_SESSIONS 8
#define MAPI_E_TOO_MANY_FILES 9
#define MAPI_E_TOO_MANY_RECIPIENTS 10
#define MAPI_E_ATTACHMENT_NOT_FOUND 11
#define MAPI_E_ATTACHMENT_OPEN_FAILURE 12
#define MAPI_E_ATTACHMENT_WRITE_FAILURE 13
#define MAPI_E_UNKNOWN_RECIPIENT 14
#define MAPI_E_BAD_RECIPTYPE 15
#define MAPI_E_NO_MESSAGES 16
#define MAPI_E_INVALID_MESSAGE 17
#define MAPI_E_TEXT_TOO_LARGE 18
#define MAPI_E_INVALID_SESSION 19
#define MAPI_E_TYPE_NOT_SUPPORTED 20
#define MAPI_E_AMBIGUOUS_RECIPIENT 21
#define MAPI_E_MESSAGE_IN_USE 22
#define MAPI_E_NETWORK_FAILURE 23
#define MAPI_E_INVALID_EDITFIELDS 24
#define MAPI_E_INVALID_RECIPS 25
#define MAPI_E_NOT_SUPPORTED 26

/* A message id buffer handed to MAPIFindNext and MAPISaveMail holds at least this many bytes
   (MAPI_LONG_MSGID asks for ids of up to 512). */
#define MAPI_MESSAGE_ID_SIZE 64

/* The ten functions, looked up by these names. Whatever a provider hands back through a pointer to a
   pointer is released with MAPIFreeBuffer. */
typedef MAPI_ULONG (*LPMAPILOGON)(MAPI_ULONG_PTR ulUIParam, char* lpszProfileName, char* lpszPassword,
                                  MAPI_FLAGS flFlags, MAPI_ULONG ulReserved, LPLHANDLE lplhSession);
typedef MAPI_ULONG (*LPMAPILOGOFF)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, MAPI_FLAGS flFlags,
                                   MAPI_ULONG ulReserved);
typedef MAPI_ULONG (*LPMAPISENDMAIL)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, lpMapiMessage lpMessage,
                                     MAPI_FLAGS flFlags, MAPI_ULONG ulReserved);
typedef MAPI_ULONG (*LPMAPISAVEMAIL)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, lpMapiMessage lpMessage,
                                     MAPI_FLAGS flFlags, MAPI_ULONG ulReserved, char* lpszMessageID);
typedef MAPI_ULONG (*LPMAPIFINDNEXT)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, char* lpszMessageType,
                                     char* lpszSeedMessageID, MAPI_FLAGS flFlags, MAPI_ULONG ulReserved,
                                     char* lpszMessageID);
typedef MAPI_ULONG (*LPMAPIREADMAIL)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, char* lpszMessageID,
                                     MAPI_FLAGS flFlags, MAPI_ULONG ulReserved, lpMapiMessage* lppMessage);
typedef MAPI_ULONG (*LPMAPIDELETEMAIL)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, char* lpszMessageID,
                                       MAPI_FLAGS flFlags, MAPI_ULONG ulReserved);
typedef MAPI_ULONG (*LPMAPIFREEBUFFER)(void* pv);
typedef MAPI_ULONG (*LPMAPIADDRESS)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, char* lpszCaption,
                                    MAPI_ULONG nEditFields, char* lpszLabels, MAPI_ULONG nRecips,
                                    lpMapiRecipDesc lpRecips, MAPI_FLAGS flFlags, MAPI_ULONG ulReserved,
                                    MAPI_ULONG* lpnNewRecips, lpMapiRecipDesc* lppNewRecips);
typedef MAPI_ULONG (*LPMAPIRESOLVENAME)(LHANDLE lhSession, MAPI_ULONG_PTR ulUIParam, char* lpszName,
                                        MAPI_FLAGS flFlags, MAPI_ULONG ulReserved, lpMapiRecipDesc* lppRecip);

#ifdef __cplusplus
}
#endif

#endif /* TESSER_PLATFORM_SIMPLEMAPI_H */
