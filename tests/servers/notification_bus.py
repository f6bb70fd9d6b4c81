#!/usr/bin/python3
"""A session bus of its own with a desktop notification service on it, for alert tests.

Starts dbus-daemon (session configuration) listening on a socket in FOLDER, owns
org.freedesktop.Notifications on it and appends every Notify call as one JSON line to
FOLDER/notifications.jsonl. Writes the bus address to FOLDER/address and prints
"READY <pid of the bus>" once the name is owned. SIGTERM stops the service and the bus.

Usage: notification_bus.py FOLDER
"""
import json
import os
import signal
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.record = record
        self.count = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.count += 1
        entry = {
            "app": str(app),
            "icon": str(icon),
            "summary": str(summary),
            "body": str(body),
            "urgency": int(hints["urgency"]) if "urgency" in hints else None,
            "desktop_entry": str(hints.get("desktop-entry", "")),
        }
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")
        return dbus.UInt32(self.count)

    @dbus.service.method(INTERFACE, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(INTERFACE, out_signature="ssss")
    def GetServerInformation(self):
        return ("murno-test", "murno", "1", "1.2")


def main():
    folder = sys.argv[1]
    daemon = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--print-address=1",
         "--address=unix:path=" + os.path.join(folder, "bus")],
        stdout=subprocess.PIPE, text=True)
    address = daemon.stdout.readline().strip()
    loop = GLib.MainLoop()

    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    name = dbus.service.BusName(INTERFACE, bus)  # owned while it lives
    service = Notifications(bus, os.path.join(folder, "notifications.jsonl"))
    with open(os.path.join(folder, "address"), "w", encoding="utf-8") as out:
        out.write(address)
    print("READY %d" % daemon.pid, flush=True)
    GLib.timeout_add(200, lambda: True)  # lets the SIGTERM handler run
    loop.run()
    del name, service
    daemon.terminate()
    daemon.wait()
    # The bus is gone: leave without the name's release that would wait for it.
    os._exit(0)


if __name__ == "__main__":
    main()
