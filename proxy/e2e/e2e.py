"""Two TesserMail installations, Alice's and Bob's, exchange keys and encrypted mail through real servers
(postfix, dovecot, dnsmasq) with unmodified mail programs, and lose no mail when a server or a proxy fails.

usage: /usr/bin/python3 e2e.py --tesser PATH --setup PATH --postglass PATH [--keep] [--only STEP,...]
--only runs the named steps alone (the others build on "keys", so name it too); TM_E2E_VERBOSE=1 prints
the transcript as it goes. Exit status 0 when every step holds, 1 when one fails (the report names it and
the run's folder is kept), 77 when it cannot run here (not root, or a peer program missing).
"""
import argparse
import os
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import installs  # noqa: E402
import peers  # noqa: E402
import steps  # noqa: E402
from harness import Harness, StepFailed  # noqa: E402

SKIP = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tesser", required=True)
    parser.add_argument("--setup", required=True)
    parser.add_argument("--postglass", required=True, help="the test build's viewer")
    parser.add_argument("--keep", action="store_true", help="keep the run's folder also when it passes")
    parser.add_argument("--only", default="", help="comma-separated step names (default: all, in order)")
    args = parser.parse_args()

    if os.geteuid() != 0:
        print("e2e skipped: the private postfix and dnsmasq on port 53 need root")
        return SKIP
    for program in ("postfix", "dovecot", "dnsmasq", "swaks", "fetchmail", "unshare"):
        if not shutil.which(program) and not os.path.exists("/usr/sbin/" + program):
            print("e2e skipped: %s is not installed (./tm deps installs it)" % program)
            return SKIP

    h = Harness()
    alice = installs.Installation(h, "alice", "alice@a.test", "127.0.4.1", args.tesser, args.setup)
    bob = installs.Installation(h, "bob", "bob@b.test", "127.0.3.1", args.tesser, args.setup)
    world = steps.World(h, alice, bob)
    world.postglass = args.postglass
    began = time.monotonic()
    try:
        peers.start_postfix(h)
        peers.start_dovecot(h)
        peers.start_dnsmasq(h)
        world.make_installations()
        chosen = [s for s in args.only.split(",") if s]
        for name, step in steps.ORDER:
            if chosen and name not in chosen:
                continue
            h.begin(name)
            step(world)
            print("e2e: %s passed (%.1f s)" % (name, time.monotonic() - began), flush=True)
        h.begin("stop")
        alice.stop()
        bob.stop()
    except Exception as error:  # any failure, also of the driver itself, gets the whole report
        h.end_all()
        files = [("postfix maillog", h.path("postfix", "maillog")),
                 ("dovecot log", h.path("dovecot", "dovecot.log"))]
        files += alice.log_files() + bob.log_files()
        h.report("%s\n%s" % (error, traceback.format_exc() if not isinstance(error, StepFailed) else ""),
                 files)
        return 1
    finally:
        h.end_all()
    print("e2e passed in %.1f s" % (time.monotonic() - began))
    if not args.keep:
        shutil.rmtree(h.root, ignore_errors=True)
    else:
        print("The run's folder: " + h.root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
