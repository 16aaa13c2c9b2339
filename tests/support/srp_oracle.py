#!/usr/bin/python3
"""The server side of the Apple ID SRP-6a exchange, for tests, built on python3-srp.

One JSON object per line on stdin, one answer per line on stdout:
  {"op": "challenge", "user": ..., "password": ..., "protocol": "s2k" | "s2k_fo",
   "iterations": n, "salt": <Base64>, "A": <Base64>}          -> {"B": <Base64>} or {"B": null}
  {"op": "verify", "M1": <Base64>}                             -> {"ok": bool, "M2": <Base64> | null}

The group arithmetic, k, u, S, K, M and H(A | M | K) come from the library (RFC 5054 padding, SHA-256,
the 2048-bit group). Two things are done here instead, because the packaged version of the library
reads the salt and the inner hash of x as numbers and so drops their leading zero bytes, which the
service keeps: the password key and x are computed with hashlib, and M is computed over the salt bytes
as received.
"""
import base64
import hashlib
import json
import sys

import srp._pysrp as srp

srp.rfc5054_enable()

_salt_bytes = b""
_library_calculate_M = srp.calculate_M


def _calculate_M(hash_class, N, g, I, s, A, B, K):
    I = I.encode() if hasattr(I, "encode") else I
    h = hash_class()
    h.update(srp.HNxorg(hash_class, N, g))
    h.update(hash_class(I).digest())
    h.update(_salt_bytes)
    h.update(srp.long_to_bytes(A))
    h.update(srp.long_to_bytes(B))
    h.update(K)
    return h.digest()


srp.calculate_M = _calculate_M


def password_key(password, protocol, salt, iterations):
    digest = hashlib.sha256(password.encode("utf-8")).digest()
    if protocol == "s2k_fo":
        digest = digest.hex().encode("ascii")
    return hashlib.pbkdf2_hmac("sha256", digest, salt, iterations, 32)


def main():
    global _salt_bytes
    verifier = None
    N, g = srp.get_ng(srp.NG_2048, None, None)
    for line in sys.stdin:
        request = json.loads(line)
        if request["op"] == "challenge":
            salt = base64.b64decode(request["salt"])
            p = password_key(request["password"], request["protocol"], salt, request["iterations"])
            inner = hashlib.sha256(b":" + p).digest()
            x = int.from_bytes(hashlib.sha256(salt + inner).digest(), "big")
            v = srp.long_to_bytes(pow(g, x, N))
            _salt_bytes = salt
            verifier = srp.Verifier(request["user"], salt, v, base64.b64decode(request["A"]),
                                    hash_alg=srp.SHA256, ng_type=srp.NG_2048)
            _, B = verifier.get_challenge()
            answer = {"B": base64.b64encode(B).decode() if B else None}
        elif request["op"] == "verify":
            hamk = verifier.verify_session(base64.b64decode(request["M1"])) if verifier else None
            answer = {"ok": hamk is not None, "M2": base64.b64encode(hamk).decode() if hamk else None}
        else:
            answer = {"error": "unknown op"}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
