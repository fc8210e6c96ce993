"""tm-mailclients from outside: on a copy of the combined fixture, detect, then protect and unprotect
every stored account; each settings file and both hives must equal the restore goldens.

usage: mailclients_command.py TM_MAILCLIENTS MAILDB32_LIBRARY SCENARIO_FOLDER
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile


def time_scale():
    """TM_TEST_TIME_SCALE, at least 1: ./tm test sets it from the load average."""
    try:
        return min(max(float(os.environ.get("TM_TEST_TIME_SCALE", "1")), 1.0), 100.0)
    except ValueError:
        return 1.0


def run(tool, root, *args, stdin=""):
    result = subprocess.run([tool, "--root", root, "--folder", os.path.join(root, "program"), *args],
                            input=stdin, capture_output=True, text=True, timeout=120 * time_scale())
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def main():
    tool, library, scenario = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "root")
        shutil.copytree(scenario, root)
        os.makedirs(os.path.join(root, "program"))
        shutil.copy(library, os.path.join(root, "drives", "C", "Calypso", "MailDB32.dll"))
        # Nothing reaches the user's own folders.
        os.environ["HOME"] = os.path.join(temp, "home")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(temp, "config")

        run(tool, root, "detect", stdin="secret\n")
        listing = run(tool, root, "list")
        if "secret" in listing:
            sys.exit("list shows a mailbox password")
        count = sum(1 for line in listing.splitlines() if line and not line.startswith("\t"))
        if count != 10:
            sys.exit(f"expected 10 accounts, list shows {count}:\n{listing}")
        for n in range(1, count + 1):
            run(tool, root, "protect", str(n))
        protected = open(os.path.join(root, "drives", "C", "Mail", "Work.box.accounts")).read()
        if "127.0." not in protected:
            sys.exit("protect left the Calypso mailbox alone")
        for n in range(1, count + 1):
            run(tool, root, "unprotect", str(n))

        goldens = os.path.join(scenario, "restored")
        failed = []
        for folder, _, files in os.walk(goldens):
            for name in files:
                golden = os.path.join(folder, name)
                relative = os.path.relpath(golden, goldens)
                if not filecmp.cmp(golden, os.path.join(root, relative), shallow=False):
                    failed.append(relative)
        if failed:
            sys.exit("differs from the restore goldens: " + ", ".join(sorted(failed)))
    print("ok")


main()
