#!/usr/bin/env python3
"""A TCP proxy for the installer's tests: cut_proxy.py TARGET_PORT PORT_FILE FLAGS_DIR
forwards a free loopback port (written to PORT_FILE once it listens) to
127.0.0.1:TARGET_PORT. While FLAGS_DIR/cut exists, the next bytes a client
sends are passed on to the server and then that client's connection is
closed before any answer reaches it: a connection lost while the server
works on the request (a commit). The flag is removed then. While
FLAGS_DIR/refuse exists, new connections are closed at once (a network
that stays down)."""
import os
import select
import socket
import sys
import threading
import time

target = int(sys.argv[1])
port_file, flags = sys.argv[2], sys.argv[3]


def flag(name):
    return os.path.exists(os.path.join(flags, name))


def serve(client):
    if flag("refuse"):
        client.close()
        return
    try:
        server = socket.create_connection(("127.0.0.1", target))
    except OSError:
        client.close()
        return
    try:
        while True:
            ready, _, _ = select.select([client, server], [], [])
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                if s is client:
                    armed = flag("cut")
                    server.sendall(data)
                    if armed:
                        try:
                            os.remove(os.path.join(flags, "cut"))
                        except OSError:
                            pass
                        client.close()
                        # The server gets the whole request and answers into
                        # a connection no one reads any more.
                        time.sleep(2)
                        return
                else:
                    client.sendall(data)
    except OSError:
        pass
    finally:
        for s in (client, server):
            try:
                s.close()
            except OSError:
                pass


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
