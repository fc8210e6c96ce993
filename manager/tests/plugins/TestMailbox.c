/*
 * A mailbox library for the tests, loaded as "MailDB32.dll". A mailbox "X.box" is backed by the text file
 * "X.box.accounts" beside it:
 *
 *   password=<text>        the mailbox's password (empty: every password opens it)
 *   locked=1               every open but the probe answers 5, as a mailbox in use does
 *   account=<name>|<e-mail>|<reply>|<pop3>|<smtp>|<smtp port>|<pop3 port>
 *
 * A missing file answers 5. Built without CalyXXAcctWrite when TM_WITHOUT_WRITE is defined.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/CalypsoMailbox.h"

/* Account lines past the sixteenth are skipped when the file is loaded. */
#define MAX_ACCOUNTS 16
#define MAX_LINE 1024

/* The object behind a handle: a copy of the text file as it was at the open. CalyXXOpen allocates
   it and CalyXXClose frees it. The path is kept so that a write can store the file again. */
typedef struct {
  char path[4096];
  char password[128];
  int locked;
  int count;
  CalyXXAccount accounts[MAX_ACCOUNTS];
} Mailbox;

/* Cuts a text that is too long and always ends it with a null. */
static void CopyField(char* to, size_t size, const char* from) { snprintf(to, size, "%s", from); }

/* Splits the text in place, putting a null over each bar, so the fields point into the caller's
   line. A line with fewer than seven fields is ignored. */
static void ParseAccount(Mailbox* box, char* text) {
  char* fields[7] = {0};
  int n = 0;
  fields[n++] = text;
  for (char* p = text; *p && n < 7; ++p)
    if (*p == '|') {
      *p = '\0';
      fields[n++] = p + 1;
    }
  if (n != 7 || box->count >= MAX_ACCOUNTS) return;
  CalyXXAccount* a = &box->accounts[box->count++];
  memset(a, 0, sizeof *a);
  CopyField(a->AccountName, sizeof a->AccountName, fields[0]);
  CopyField(a->EMail, sizeof a->EMail, fields[1]);
  CopyField(a->ReplyTo, sizeof a->ReplyTo, fields[2]);
  CopyField(a->POP3Server, sizeof a->POP3Server, fields[3]);
  CopyField(a->SMTPServer, sizeof a->SMTPServer, fields[4]);
  a->SMTPPort = atoi(fields[5]);
  a->POP3Port = atoi(fields[6]);
}

/* Fails only when the file cannot be opened. Unknown lines are skipped, and a setting that is
   absent keeps the zero from calloc: no password, not locked, no accounts. */
static int Load(Mailbox* box) {
  FILE* in = fopen(box->path, "r");
  if (!in) return 0;
  char line[MAX_LINE];
  while (fgets(line, sizeof line, in)) {
    line[strcspn(line, "\r\n")] = '\0';
    if (strncmp(line, "password=", 9) == 0)
      CopyField(box->password, sizeof box->password, line + 9);
    else if (strcmp(line, "locked=1") == 0)
      box->locked = 1;
    else if (strncmp(line, "account=", 8) == 0)
      ParseAccount(box, line + 8);
  }
  fclose(in);
  return 1;
}

#ifndef TM_WITHOUT_WRITE
static int Save(const Mailbox* box) {
  FILE* out = fopen(box->path, "w");
  if (!out) return 0;
  fprintf(out, "password=%s\n", box->password);
  if (box->locked) fprintf(out, "locked=1\n");
  for (int i = 0; i < box->count; ++i) {
    const CalyXXAccount* a = &box->accounts[i];
    fprintf(out, "account=%s|%s|%s|%s|%s|%d|%d\n", a->AccountName, a->EMail, a->ReplyTo, a->POP3Server,
            a->SMTPServer, (int)a->SMTPPort, (int)a->POP3Port);
  }
  /* Buffered text may reach the disk only here, so a failed write can first show in the result of
     fclose. */
  return fclose(out) == 0;
}
#endif

CALYXX_STATUS CalyXXOpen(const char* path, const char* password, CALYXX_HANDLE* handle) {
  Mailbox* box = calloc(1, sizeof *box);
  if (!box) return 8;
  snprintf(box->path, sizeof box->path, "%s.accounts", path);
  if (!Load(box)) {
    free(box);
    return 5;
  }
  /* The probe gets past the lock but not past a password: it answers 3 when one is set and opens
     the mailbox otherwise. Other callers get 5 from a locked mailbox even with the right password,
     and 2 for a wrong one when it is not locked. */
  const int probe = strcmp(password, "PROBEx3qWm8Z") == 0;
  const int wrong = box->password[0] && strcmp(box->password, password) != 0;
  if (wrong || (box->locked && !probe)) {
    /* Copied because the box is freed before the status is chosen. */
    const int locked = box->locked;
    free(box);
    return (CALYXX_STATUS)(probe ? 3 : locked ? 5 : 2);
  }
  *handle = (CALYXX_HANDLE)box;
  return 0;
}

/* The cursor starts at 0 and moves on after each account. At the end the answer is 1, with cursor
   and account left untouched. */
CALYXX_STATUS CalyXXAcctEnum(CALYXX_HANDLE handle, int32_t* cursor, CalyXXAccount* account) {
  Mailbox* box = (Mailbox*)handle;
  if (*cursor < 0 || *cursor >= box->count) return 1;
  *account = box->accounts[*cursor];
  ++*cursor;
  return 0;
}

#ifndef TM_WITHOUT_WRITE
CALYXX_STATUS CalyXXAcctWrite(CALYXX_HANDLE handle, int32_t cursor, const CalyXXAccount* account) {
  Mailbox* box = (Mailbox*)handle;
  /* The cursor is the one CalyXXAcctEnum left after giving the account, so 1 means accounts[0].
     Accounts can be replaced but not added. */
  if (cursor < 1 || cursor > box->count) return 1;
  CalyXXAccount* a = &box->accounts[cursor - 1];
  *a = *account;
  /* Texts stay within their arrays whatever the caller left in them. */
  a->AccountName[sizeof a->AccountName - 1] = '\0';
  a->EMail[sizeof a->EMail - 1] = '\0';
  a->ReplyTo[sizeof a->ReplyTo - 1] = '\0';
  a->POP3Server[sizeof a->POP3Server - 1] = '\0';
  a->SMTPServer[sizeof a->SMTPServer - 1] = '\0';
  return Save(box) ? 0 : 6;
}
#endif

CALYXX_STATUS CalyXXClose(CALYXX_HANDLE handle) {
  free((Mailbox*)handle);
  return 0;
}
