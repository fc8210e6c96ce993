#pragma once
// Pause points of the test build: a test of the whole program names one in TESSERMAIL_PAUSE_AT, and the
// process stops itself there (SIGSTOP) so the test can kill it at that moment of a transaction. A build
// without TM_TEST_SEAMS has none; the macro is then empty. Never fails.
#ifdef TM_TEST_SEAMS
#include <csignal>
#include <cstdlib>
#include <cstring>

#define TM_PAUSE_POINT(name)                                                            \
  do {                                                                                  \
    const char* pause_at_ = std::getenv("TESSERMAIL_PAUSE_AT");                         \
    if (pause_at_ != nullptr && std::strcmp(pause_at_, name) == 0) std::raise(SIGSTOP); \
  } while (false)
#else
#define TM_PAUSE_POINT(name) \
  do {                       \
  } while (false)
#endif
