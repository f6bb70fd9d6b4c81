"""Checks an archive with Python's own zipfile reader against the files it should hold.

Usage: zip_verify.py ARCHIVE MANIFEST.json
The manifest lists {"name": entry name, "file": path of the original} in archive order.
Prints "OK <entries>" and exits 0 when every name, size, CRC, method and byte matches.
"""
import json
import sys
import zipfile


def main():
    archive, manifest_path = sys.argv[1], sys.argv[2]
    with open(manifest_path, encoding="utf-8") as f:
        manifest = json.load(f)
    problems = []
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        wanted = [m["name"] for m in manifest]
        if names != wanted:
            problems.append(f"names {names!r} != {wanted!r}")
        bad = z.testzip()
        if bad is not None:
            problems.append(f"testzip fails at {bad!r}")
        for info, m in zip(infos, manifest):
            with open(m["file"], "rb") as f:
                original = f.read()
            data = z.read(info)
            if data != original:
                problems.append(f"{info.filename}: contents differ")
            if info.file_size != len(original):
                problems.append(f"{info.filename}: size {info.file_size} != {len(original)}")
            method = zipfile.ZIP_STORED if not original else zipfile.ZIP_DEFLATED
            if info.compress_type != method:
                problems.append(f"{info.filename}: method {info.compress_type}")
            utf8 = bool(info.flag_bits & 0x800)
            if utf8 != (not info.filename.isascii()):
                problems.append(f"{info.filename}: UTF-8 flag {utf8}")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"OK {len(manifest)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
