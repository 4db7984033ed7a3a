#!/usr/bin/env python3
"""A SIP registrar for the end-to-end tests and the demo: UDP on 127.0.0.1, one account, HTTP
digest (MD5, no qop) checked against the password it is given. Each REGISTER's verdict goes to the
log, one line ("401", "200 <user>", "403 <user>"); nothing of the password is written. The
password comes in the environment (VN_REGISTRAR_PASSWORD), not on the command line. Any other
request (a call to a number at this domain) is answered "404 Not Found", as by a registrar that
knows no such user; an ACK is answered by nothing.
usage: registrar.py PORT USER LOG"""
import hashlib
import os
import re
import socket
import sys

REALM = "vn-test"
NONCE = "b4a3c2d1e0f9"


def md5(text):
    return hashlib.md5(text.encode("utf-8", "surrogateescape")).hexdigest()


def header(msg, name):
    m = re.search(r"^" + name + r"\s*:\s*(.*)$", msg, re.I | re.M)
    return m.group(1).strip() if m else ""


def reply(msg, status, extra=""):
    vias = "".join("Via: %s\r\n" % v.strip() for v in re.findall(r"^Via\s*:\s*(.*)$", msg, re.I | re.M))
    to = header(msg, "To")
    if ";tag=" not in to:
        to += ";tag=vnreg"
    return ("SIP/2.0 %s\r\n%sFrom: %s\r\nTo: %s\r\nCall-ID: %s\r\nCSeq: %s\r\n%sContent-Length: 0\r\n\r\n" %
            (status, vias, header(msg, "From"), to, header(msg, "Call-ID"), header(msg, "CSeq"), extra))


def main():
    port, user, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    password = os.environ.get("VN_REGISTRAR_PASSWORD", "")
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    sock.settimeout(900)
    while True:
        try:
            data, peer = sock.recvfrom(65536)
        except socket.timeout:
            return
        msg = data.decode("utf-8", "surrogateescape")
        if not msg.startswith("REGISTER "):
            if re.match(r"[A-Z]+ ", msg) and not msg.startswith("ACK "):
                sock.sendto(reply(msg, "404 Not Found").encode("utf-8", "surrogateescape"), peer)
            continue
        auth = header(msg, "Authorization")
        if not auth:
            verdict = "401"
            out = reply(msg, "401 Unauthorized", 'WWW-Authenticate: Digest realm="%s", nonce="%s", algorithm=MD5\r\n' % (REALM, NONCE))
        else:
            fields = dict(re.findall(r'(\w+)="?([^",]*)"?', auth))
            ha1 = md5("%s:%s:%s" % (fields.get("username", ""), REALM, password))
            ha2 = md5("REGISTER:%s" % fields.get("uri", ""))
            ok = fields.get("username") == user and fields.get("response") == md5("%s:%s:%s" % (ha1, NONCE, ha2))
            verdict = ("200 " if ok else "403 ") + fields.get("username", "")
            contact = header(msg, "Contact")
            out = reply(msg, "200 OK", "Contact: %s;expires=600\r\nExpires: 600\r\n" % contact) if ok else reply(msg, "403 Forbidden")
        sock.sendto(out.encode("utf-8", "surrogateescape"), peer)
        with open(log, "a") as f:
            f.write(verdict + "\n")


if __name__ == "__main__":
    main()
