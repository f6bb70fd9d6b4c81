#!/usr/bin/python3
"""Prints one line per file, "<sha256> <size> <name>", names relative with "/" between
folders, for a ZIP archive read with Python's zipfile (every entry's CRC is checked) or for
a folder tree. Comparing the two shows whether an archive holds a tree byte for byte.
Folder entries of an archive are printed as "DIR <name>", and so are the empty folders of a
tree, which an archive holds as such entries. A symbolic link, an entry of mode lrwxrwxrwx
in an archive (as "zip -y" writes it) or a link in a tree (never followed), is printed as
"LINK <name> -> <target>".

Usage: zip_digest.py ARCHIVE | zip_digest.py --dir FOLDER
"""

import hashlib
import os
import stat
import sys
import zipfile


def line(data, name):
    return "%s %d %s" % (hashlib.sha256(data).hexdigest(), len(data), name)


def archive_lines(path):
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if info.is_dir():
                yield "DIR " + info.filename
            elif stat.S_ISLNK(info.external_attr >> 16):
                target = archive.read(info).decode("utf-8", "surrogateescape")
                yield "LINK %s -> %s" % (info.filename, target)
            else:
                yield line(archive.read(info), info.filename)


def folder_lines(top):
    for folder, folders, files in os.walk(top):
        # An empty folder is an entry of its own in the archive of the tree.
        if folder != top and not folders and not files:
            yield "DIR " + os.path.relpath(folder, top).replace(os.sep, "/") + "/"
        for name in folders + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, top).replace(os.sep, "/")
            if os.path.islink(path):
                yield "LINK %s -> %s" % (relative, os.readlink(path))
                continue
            if name in folders:
                continue
            with open(path, "rb") as f:
                yield line(f.read(), os.path.relpath(path, top).replace(os.sep, "/"))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--dir":
        lines = folder_lines(sys.argv[2])
    elif len(sys.argv) == 2:
        lines = archive_lines(sys.argv[1])
    else:
        sys.exit(__doc__)
    for text in sorted(lines):
        sys.stdout.buffer.write(text.encode("utf-8", "surrogateescape") + b"\n")


if __name__ == "__main__":
    main()
