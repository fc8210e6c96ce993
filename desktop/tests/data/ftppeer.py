"""A pyftpdlib server for the desktop tests: users with write rights in their own folders, passive ports
pinned to a range, and a wrong password answered at once (pyftpdlib waits 3 s by default)."""
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--passive", required=True, help="first-last")
    parser.add_argument("--user", nargs=3, action="append", default=[], metavar=("NAME", "PASSWORD", "HOME"))
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    for name, password, home in args.user:
        authorizer.add_user(name, password, home, perm="elradfmwMT")
    first, last = (int(part) for part in args.passive.split("-"))

    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = range(first, last + 1)
    handler.auth_failed_timeout = 0
    server = FTPServer((args.address, args.port), handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
