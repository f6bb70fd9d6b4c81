#!/usr/bin/python3
"""A scripted HTTP/HTTPS peer for the dump request tests, on 127.0.0.1.

Prints "READY <port>" once it listens. The reply is chosen by the path of the request
target (the query is ignored); <hex> is the body in hexadecimal, so tests can send any bytes:

  /body/<hex>        200 with Content-Length
  /lfhead/<hex>      200 whose head lines end in a bare LF
  /close/<hex>       200 without Content-Length; the body ends when the server closes
  /chunked/<hex>     200 with chunked transfer coding, small chunks, one with an extension
  /continue/<hex>    an interim 100 reply first, then 200 with Content-Length
  /trickle/<hex>     200 with Content-Length; one body byte every 0.3 seconds
  /status/204        204 and no body
  /status/404        404 with a small HTML page
  /status/<code>     any other status, empty body (as the dump script refuses or fails)
  /page/<code>       the status with an HTML error page titled "<code> <reason>"
  /hugepage/<n>      404 with an HTML page of n bytes
  /redirect/<hex>    302 to /body/<hex>, empty body
  /short             declares 100 bytes, sends 10 and closes
  /headless          a partial head, then close
  /headless/after100 an interim 100 reply, then a partial head, then close
  /echo              200 whose body is the query's "zal" value, percent-decoded, in hex
  /silent            accepts and reads the request, then sends nothing until the client goes
  /endless           200 without Content-Length and a body that never ends
  /huge/<n>          200 with a one-line body of n bytes ("a" repeated, no line end)
  /drip              200 without Content-Length; one body byte every 0.2 seconds, for ever

A TLS handshake arriving on a plain server is answered with a plain HTTP 400.

Options: --record FILE appends every raw request head to FILE; --cert/--key serve TLS;
--sni FILE appends the server name each TLS client sent (one per line, "-" for none).
"""
import argparse
import http
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

ARGS = None
RECORD_LOCK = threading.Lock()


def append(path, data):
    if path:
        with RECORD_LOCK, open(path, "ab") as f:
            f.write(data)


def read_head(sock):
    data = b""
    sock.settimeout(10)
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
        if data.startswith(b"\x16"):
            break
    return data


def reply(sock, head_lines, body=b"", line_end=b"\r\n"):
    head = line_end.join(line.encode() for line in head_lines) + line_end + line_end
    sock.sendall(head + body)


def zal_value(query):
    values = urllib.parse.parse_qs(query, keep_blank_values=True, encoding="latin-1")
    return values.get("zal", [""])[0].encode("latin-1")


def serve(sock, path, query):
    parts = path.split("/")
    kind = parts[1] if len(parts) > 1 else ""
    arg = parts[2] if len(parts) > 2 else ""
    try:
        body = bytes.fromhex(arg) if kind in (
            "body", "lfhead", "close", "chunked", "continue", "trickle", "redirect") else b""
    except ValueError:
        kind = "unknown"

    if kind == "body":
        reply(sock, ["HTTP/1.0 200 OK", "Content-Length: %d" % len(body)], body)
    elif kind == "lfhead":
        reply(sock, ["HTTP/1.0 200 OK", "Content-Length: %d" % len(body)], body, b"\n")
    elif kind == "close":
        reply(sock, ["HTTP/1.0 200 OK", "Content-Type: text/plain"], body)
    elif kind == "chunked":
        reply(sock, ["HTTP/1.1 200 OK", "Transfer-Encoding: Chunked"])
        pieces = [body[i:i + 3] for i in range(0, len(body), 3)]
        out = b""
        for n, piece in enumerate(pieces):
            ext = b";note=x" if n == 0 else b""
            out += b"%x" % len(piece) + ext + b"\r\n" + piece + b"\r\n"
        sock.sendall(out + b"0\r\n\r\n")
    elif kind == "continue":
        sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        reply(sock, ["HTTP/1.1 200 OK", "Content-Length: %d" % len(body)], body)
    elif kind == "trickle":
        reply(sock, ["HTTP/1.0 200 OK", "Content-Length: %d" % len(body)])
        for i in range(len(body)):
            time.sleep(0.3)
            sock.sendall(body[i:i + 1])
    elif kind == "status" and arg == "204":
        reply(sock, ["HTTP/1.1 204 No Content"])
    elif kind == "status" and arg == "404":
        page = b"<html>\r\n<body>Not Found</body>\r\n</html>\r\n"
        reply(sock, ["HTTP/1.1 404 Not Found", "Content-Type: text/html",
                     "Content-Length: %d" % len(page)], page)
    elif kind == "status" and arg.isdigit():
        code = int(arg)
        reply(sock, ["HTTP/1.1 %d %s" % (code, http.HTTPStatus(code).phrase),
                     "Content-Length: 0"])
    elif kind == "page" and arg.isdigit():
        code = int(arg)
        title = "%d %s" % (code, http.HTTPStatus(code).phrase)
        page = ("<!DOCTYPE html>\n<html><head>\n<title>%s</title>\n</head><body><h1>%s</h1>"
                "</body></html>\n" % (title, title)).encode()
        reply(sock, ["HTTP/1.1 " + title, "Content-Type: text/html",
                     "Content-Length: %d" % len(page)], page)
    elif kind == "hugepage" and arg.isdigit():
        page = b"<html><title>404 Not Found</title>"
        page += b"x" * (int(arg) - len(page))
        reply(sock, ["HTTP/1.1 404 Not Found", "Content-Type: text/html",
                     "Content-Length: %d" % len(page)], page)
    elif kind == "redirect":
        reply(sock, ["HTTP/1.1 302 Found", "Location: /body/" + arg, "Content-Length: 0"])
    elif kind == "short":
        reply(sock, ["HTTP/1.0 200 OK", "Content-Length: 100"], b"0123456789")
    elif kind == "headless":
        interim = b"HTTP/1.1 100 Continue\r\n\r\n" if arg == "after100" else b""
        sock.sendall(interim + b"HTTP/1.0 200 OK\r\nContent-Len")
    elif kind == "echo":
        body = zal_value(query).hex().encode()
        reply(sock, ["HTTP/1.0 200 OK", "Content-Length: %d" % len(body)], body)
    elif kind == "endless":
        reply(sock, ["HTTP/1.0 200 OK", "Content-Type: text/plain"])
        block = b"x" * 65536
        while True:
            sock.sendall(block)
    elif kind == "huge":
        size = int(arg)
        reply(sock, ["HTTP/1.0 200 OK", "Content-Length: %d" % size])
        block = b"a" * 65536
        while size > 0:
            sock.sendall(block[:size])
            size -= min(size, len(block))
    elif kind == "drip":
        reply(sock, ["HTTP/1.0 200 OK", "Content-Type: text/plain"])
        while True:
            time.sleep(0.2)
            sock.sendall(b"d")
    elif kind == "silent":
        sock.settimeout(None)
        while sock.recv(4096):
            pass
    else:
        reply(sock, ["HTTP/1.0 400 Bad Request", "Content-Length: 0"])


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        if ARGS.cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(ARGS.cert, ARGS.key)
            names = []

            def remember(_ssl, name, _ctx):
                names.append(name)

            context.sni_callback = remember
            try:
                sock = context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                return
            append(ARGS.sni, ((names[0] if names and names[0] else "-") + "\n").encode())
        try:
            head = read_head(sock)
            if head.startswith(b"\x16"):
                # A TLS client on the plain port gets a plain answer, as web servers give.
                reply(sock, ["HTTP/1.0 400 Bad Request", "Content-Length: 0"])
                return
            append(ARGS.record, head)
            request_line = head.split(b"\r\n", 1)[0].split(b" ")
            target = request_line[1].decode("latin-1") if len(request_line) > 1 else "/"
            path, _, query = target.partition("?")
            serve(sock, path, query)
        except OSError:
            pass
        finally:
            try:
                if isinstance(sock, ssl.SSLSocket):
                    sock = sock.unwrap()
            except (ssl.SSLError, OSError, ValueError):
                pass
            try:
                sock.close()
            except OSError:
                pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--record")
    parser.add_argument("--sni")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    ARGS = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
