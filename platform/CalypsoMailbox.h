/*
 * The Calypso-family mailbox library: the entry points a mail program's mailbox plug-in offers for
 * reading and rewriting the mail accounts of one mailbox file. Written for this suite; plain C so that a
 * plug-in can be built against it. Every entry answers a 16-bit status: 0 done, 2 or 3 a wrong password
 * (3 also for a mailbox that has one when the password given is not it), anything else a mailbox that
 * could not be opened or an account past the last.
 *
 * The account texts are zero-terminated within their arrays; the library copies them within those bounds
 * both ways.
 */
#ifndef TESSER_PLATFORM_CALYPSOMAILBOX_H
#define TESSER_PLATFORM_CALYPSOMAILBOX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t CALYXX_STATUS;
typedef uintptr_t CALYXX_HANDLE;

#define CALYXX_OK 0

/* One mail account of a mailbox. */
typedef struct {
  char AccountName[128];
  char EMail[128];
  char ReplyTo[128];
  char POP3Server[128];
  char SMTPServer[128];
  int32_t SMTPPort;
  int32_t POP3Port;
} CalyXXAccount;

/* Opens the mailbox file at path with its password; *handle is set on 0. */
typedef CALYXX_STATUS (*LPCALYXXOPEN)(const char* path, const char* password, CALYXX_HANDLE* handle);
/* Fills *account with the account at *cursor (0 the first) and moves *cursor on; non-zero past the last. */
typedef CALYXX_STATUS (*LPCALYXXACCTENUM)(CALYXX_HANDLE handle, int32_t* cursor, CalyXXAccount* account);
/* Stores *account as the account whose enumeration left cursor at this value. */
typedef CALYXX_STATUS (*LPCALYXXACCTWRITE)(CALYXX_HANDLE handle, int32_t cursor,
                                           const CalyXXAccount* account);
/* Closes the mailbox; the handle is spent. */
typedef CALYXX_STATUS (*LPCALYXXCLOSE)(CALYXX_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif
