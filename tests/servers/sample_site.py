#!/usr/bin/python3
"""Writes the sample web site of a hosting account, for tests and the demo.

The site goes to <root>/www/ and holds what real sites hold: nested folders, dot files
(.htaccess, .well-known/), a non-ASCII name, names with blanks, an empty file, an empty
folder, a binary file that does not compress and the folder "zalohy-db/" into which the
database-backup script writes its dumps. Contents are fixed (seeded), so two runs give the
same bytes.

Usage: sample_site.py --root DIR
"""

import argparse
import os
import random


def site_files(rng):
    noise = bytes(rng.getrandbits(8) for _ in range(300_000))
    return {
        "index.html": "<!doctype html>\n<title>Pekařství U Lípy</title>\n<p>Vítejte!</p>\n",
        ".htaccess": "Options -Indexes\nRewriteEngine On\n",
        ".well-known/security.txt": "Contact: mailto:web@example.invalid\n",
        "css/style.css": "body { font-family: sans-serif; }\n" * 400,
        "js/app.js": "document.title += ' *';\n",
        "obrázky/žluťoučký kůň.jpg": noise,
        "obrázky/malé/ikona.bin": bytes(range(256)) * 4,
        "dokumenty/ceník 2024.txt": "Chléb 45 Kč\r\nRohlík 3 Kč\r\n",
        "dokumenty/a/b/c/d/hluboko.txt": "pět úrovní pod kořenem\n",
        "prázdný.txt": b"",
        "zalohy-db/.htaccess": "Require all denied\n",
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()

    web = os.path.join(args.root, "www")
    for name, content in site_files(random.Random(20261217)).items():
        path = os.path.join(web, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode("utf-8") if isinstance(content, str) else content)
    os.makedirs(os.path.join(web, "prázdná složka"), exist_ok=True)


if __name__ == "__main__":
    main()
