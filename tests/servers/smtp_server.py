#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the e-mail alert tests.

Prints "READY <port>" once it listens. Every accepted message is written whole to
FOLDER/mail-<n>.eml, with the envelope in FOLDER/envelope-<n>.txt ("MAIL FROM" then one
"RCPT TO" per line), and read by Python's e-mail parser into FOLDER/subject-<n>.txt (the
decoded subject), FOLDER/body-<n>.txt (the decoded text part) and FOLDER/attachment-<n>.txt
(the decoded attachment, when there is one). The .eml is written last. Logins are checked against --user/--password; each login's outcome is
appended to FOLDER/logins.txt ("ok <user>" or "refused <user>"), never the password.

Options:
  --cert/--key FILE  the server's certificate: with --tls the connection is TLS from the
                     start (smtps), otherwise STARTTLS is offered and required before AUTH
  --tls              implicit TLS
  --user/--password  the one account; without them no AUTH is offered

Usage: smtp_server.py FOLDER [options]
"""
import argparse
import asyncio
import email
import email.policy
import os
import signal
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def write(self, name, text):
        with open(os.path.join(self.folder, "%s-%d.txt" % (name, self.count)), "w",
                  encoding="utf-8") as f:
            f.write(text)

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(os.path.join(self.folder, "envelope-%d.txt" % self.count), "w") as f:
            f.write("MAIL FROM %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("RCPT TO %s\n" % rcpt)
        message = email.message_from_bytes(envelope.original_content,
                                           policy=email.policy.default)
        self.write("subject", message["subject"])
        for part in message.walk():
            if part.is_multipart():
                continue
            name = "attachment" if part.get_content_disposition() == "attachment" or \
                part is not message.get_body(("plain",)) else "body"
            self.write(name, part.get_content())
        path = os.path.join(self.folder, "mail-%d.eml" % self.count)
        with open(path + ".part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(path + ".part", path)
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--user")
    parser.add_argument("--password")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else "-"
        with open(os.path.join(args.folder, "logins.txt"), "a") as f:
            f.write("%s %s\n" % ("ok" if ok else "refused", login))
        # handled=False: the server itself answers 535 to a refused login.
        return AuthResult(success=ok, handled=ok)

    store = Store(args.folder)
    starttls = context is not None and not args.tls

    def factory():
        return SMTP(store, hostname="localhost",
                    tls_context=context if starttls else None,
                    require_starttls=starttls,
                    authenticator=authenticate if args.user else None,
                    auth_required=bool(args.user),
                    # Over implicit TLS the whole connection is encrypted already.
                    auth_require_tls=starttls)

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, sock=sock, ssl=context if args.tls else None))
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    print("READY %d" % sock.getsockname()[1], flush=True)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    sys.exit(main())
