#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for the mail tests (aiosmtpd).

Prints one JSON object per line on stdout: {"event": "ready", "port": N} once it listens, {"event":
"mail_from"} for every MAIL FROM it receives, and {"event": "message", ...} with every received mail
parsed by Python's email package (envelope, decoded header texts, every leaf MIME part decoded). With
--tls it offers STARTTLS and refuses everything else before it; it requires a login (--user, --password)
and answers 535 to a wrong one, unless --no-login makes it a server that takes mail without one (and
offers no AUTH). Stops when its standard input closes.
"""
import argparse
import email
import email.policy
import json
import logging
import socket
import ssl
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def emit(obj):
    print(json.dumps(obj), flush=True)


class Handler:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        emit({"event": "mail_from"})
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            parts.append({"content_type": part.get_content_type(), "text": part.get_content()})
        emit({
            "event": "message",
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["from"]),
            "to": str(msg["to"]),
            "subject": str(msg["subject"]),
            "content_type": msg.get_content_type(),
            "parts": parts,
        })
        return "250 Message accepted"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    # The refusals the tests provoke (unknown CA, plain-text login) are expected: keep the log quiet.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--user", default="mailer")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--no-login", action="store_true")
    args = parser.parse_args()

    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    controller = None
    for _ in range(20):
        port = free_port()
        controller = Controller(Handler(), hostname="127.0.0.1", port=port, tls_context=context,
                                require_starttls=context is not None,
                                authenticator=None if args.no_login else authenticator,
                                auth_required=not args.no_login, auth_require_tls=context is not None)
        try:
            controller.start()
            break
        except Exception:
            controller = None
    if controller is None:
        sys.exit(1)
    emit({"event": "ready", "port": port})
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
