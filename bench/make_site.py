#!/usr/bin/env python3
"""Writes a reference-like web site into the folder given: about 3,000 small text files in
nested folders (www/), a few MiB-size binaries (www/media/) and one 200 MiB database dump
(dump.sql). The same seed gives the same bytes, so benchmarks compare like with like."""
import os, random, sys
root = sys.argv[1]
rnd = random.Random(2024)
words = ("stránka obsah menu článek příspěvek uživatel nastavení obrázek galerie kontakt "
         "div span class id href src style script function return var const table row "
         "width height color margin padding font header footer section article").split()

def text(size):
    out, n = [], 0
    while n < size:
        line = " ".join(rnd.choice(words) for _ in range(rnd.randint(4, 14)))
        line = f'<p class="c{rnd.randint(0, 999)}">{line} {rnd.randint(0, 10**6)}</p>\n'
        out.append(line)
        n += len(line.encode())
    return "".join(out).encode()[:size]

# About 3,000 small text files in nested folders.
for a in range(20):
    for b in range(10):
        d = os.path.join(root, "www", f"sekce{a:02d}", f"pod{b}")
        os.makedirs(d, exist_ok=True)
        for c in range(15):
            ext = rnd.choice(["html", "php", "css", "js", "txt"])
            with open(os.path.join(d, f"soubor{c:02d}.{ext}"), "wb") as f:
                f.write(text(rnd.randint(300, 20000)))
# A few MiB-size binaries: pictures (incompressible) and documents (half compressible).
media = os.path.join(root, "www", "media")
os.makedirs(media, exist_ok=True)
for i in range(3):
    with open(os.path.join(media, f"foto{i}.jpg"), "wb") as f:
        f.write(rnd.randbytes(3 * 1024 * 1024))
for i in range(2):
    with open(os.path.join(media, f"dokument{i}.pdf"), "wb") as f:
        for _ in range(32):
            f.write(rnd.randbytes(32 * 1024) + text(32 * 1024))
# One 200 MiB database dump.
block = []
for i in range(20000):
    block.append(f"INSERT INTO `wp_posts` VALUES ({{id}}{i:05d},'"
                 + " ".join(rnd.choice(words) for _ in range(rnd.randint(5, 30)))
                 + f"','2024-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d}',{rnd.randint(0, 99999)});\n")
with open(os.path.join(root, "dump.sql"), "wb") as f:
    written, n = 0, 0
    while written < 200 * 1024 * 1024:
        rnd.shuffle(block)
        chunk = "".join(block).replace("{id}", str(n)).encode()
        chunk = chunk[: 200 * 1024 * 1024 - written]
        f.write(chunk)
        written += len(chunk)
        n += 1
