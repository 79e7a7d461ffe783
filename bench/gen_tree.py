#!/usr/bin/env python3
"""Deterministic test trees for the benchmarks.

Everything here depends only on the seed and the size parameters, so two machines (or two runs)
given the same arguments build byte-identical trees with identical modification times.

File contents are slices of one pool of random bytes, each with a short per-file header, so they
do not compress (deflate finds nothing to do within a file) but cost almost nothing to generate.
No name begins with a dot (hidden files would depend on include rules), no folder is left empty
(the synchronizer removes target folders that it created and that stayed empty, by design), and
no name holds a wildcard character or a zip-like extension (archive tools treat those specially).

Used as a module by bench/run; also runnable by hand:
    bench/gen_tree.py small DIR --files 20000 --folders 1000 --seed 1
    bench/gen_tree.py large DIR --count 4 --mib 64 --seed 1
    bench/gen_tree.py mutate DIR --seed 1 --fraction 0.01
"""

import argparse
import os
import random
import sys

POOL_BYTES = 16 << 20
# 2020-09-13 plus up to three years: well inside the DOS date range of archive tools.
BASE_EPOCH = 1_600_000_000
SPAN_SECONDS = 3 * 365 * 86400

FOLDER_WORDS = ["alpha", "Beta", "gamma", "delta", "Projects", "photos 2021", "Überblick",
                "notes", "src", "build_out", "reports Q3", "mixed-Case", "archive_old", "data"]
FILE_WORDS = ["readme", "Report", "photo", "invoice", "main", "chapter", "data set", "Résumé",
              "notes", "log", "table", "image", "x", "backup-copy", "module"]
FILE_EXTS = ["txt", "dat", "bin", "c", "h", "jpg", "pdf", "csv", "doc", "tar.gz", "", "JPG",
             "md", "json"]


def make_pool(seed):
    return random.Random(f"pool-{seed}").randbytes(POOL_BYTES)


def _mtime_ns(rng):
    # Odd seconds and sub-second parts on purpose: a tool that keeps only 2-second times shows.
    return (BASE_EPOCH + rng.randrange(SPAN_SECONDS)) * 1_000_000_000 + rng.randrange(10**9)


def _file_name(rng, index):
    word = rng.choice(FILE_WORDS)
    ext = rng.choice(FILE_EXTS)
    name = f"{word}_{index:06d}"
    return f"{name}.{ext}" if ext else name


def _write_small(path, rel, size, rng, pool, seed, mtime_ns, mode):
    header = f"{rel}\n{seed}\n{size}\n".encode()
    body_len = max(0, size - len(header))
    off = rng.randrange(len(pool) - body_len)
    with open(path, "wb") as f:
        f.write(header[:size])
        f.write(pool[off:off + body_len])
    os.chmod(path, mode)
    os.utime(path, ns=(mtime_ns, mtime_ns))


def _pick_mode(rng):
    r = rng.random()
    if r < 0.02:
        return 0o444  # read-only
    if r < 0.04:
        return 0o755  # executable
    return 0o644


def folder_layout(nfolders, rng):
    """Relative paths of nfolders folders, three levels deep, in creation order."""
    a = max(1, round(nfolders ** (1 / 3)))
    level1 = [f"{rng.choice(FOLDER_WORDS)} {i:02d}" for i in range(a)]
    folders = list(level1)
    level2 = []
    for i in range(a * a):
        if len(folders) >= nfolders:
            break
        p = f"{level1[i % a]}/{rng.choice(FOLDER_WORDS)}_{i:03d}"
        level2.append(p)
        folders.append(p)
    i = 0
    while len(folders) < nfolders:
        parent = level2[i % len(level2)] if level2 else level1[i % len(level1)]
        folders.append(f"{parent}/{rng.choice(FOLDER_WORDS)}-{i:04d}")
        i += 1
    return folders


def gen_small(root, nfiles, nfolders, seed, pool=None):
    """nfiles files of 1-16 KiB spread over the root and nfolders sub-folders, none empty."""
    rng = random.Random(f"small-{seed}")
    pool = pool or make_pool(seed)
    os.makedirs(root, exist_ok=True)
    folders = folder_layout(nfolders, rng)
    for rel in folders:
        os.makedirs(os.path.join(root, rel), exist_ok=True)
    homes = [""] + folders
    # One file per folder first (so none stays empty), the rest anywhere.
    owners = list(range(len(homes)))[:nfiles]
    owners += [rng.randrange(len(homes)) for _ in range(nfiles - len(owners))]
    for index, owner in enumerate(owners):
        rel = os.path.join(homes[owner], _file_name(rng, index))
        size = rng.randint(1024, 16384)
        _write_small(os.path.join(root, rel), rel, size, rng, pool, seed, _mtime_ns(rng),
                     _pick_mode(rng))
    # Folder times last, after their contents stopped changing (only the peers keep them).
    for rel in reversed(folders):
        t = _mtime_ns(rng)
        os.utime(os.path.join(root, rel), ns=(t, t))
    return nfiles


def gen_large(root, count, size_bytes, seed, pool=None):
    """count files of size_bytes each, made of rotated copies of the random pool."""
    rng = random.Random(f"large-{seed}")
    pool = pool or make_pool(seed)
    view = memoryview(pool)
    os.makedirs(root, exist_ok=True)
    for i in range(count):
        path = os.path.join(root, f"big file {i + 1}.bin")
        left = size_bytes
        with open(path, "wb") as f:
            while left > 0:
                off = rng.randrange(len(pool))
                chunk = bytes(view[off:]) + bytes(view[:off])
                f.write(chunk[:left])
                left -= min(left, len(chunk))
        t = _mtime_ns(rng)
        os.chmod(path, 0o644)
        os.utime(path, ns=(t, t))


def list_files(root):
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            out.append(os.path.relpath(os.path.join(dirpath, name), root))
    return out


def mutate(root, seed, fraction=0.01, pool=None):
    """Change, add and remove about fraction of the files of a tree made by gen_small.

    Removals take one whole leaf folder first (so replication must delete a folder) and then
    single files, never the last file of a folder. Additions put new files into existing folders
    and one new folder. Changed files get new contents and a time one hour or more later.
    Returns (changed, added, removed) counts.
    """
    rng = random.Random(f"mutate-{seed}")
    pool = pool or make_pool(seed)
    files = list_files(root)
    k = max(1, round(len(files) * fraction))
    by_folder = {}
    for rel in files:
        by_folder.setdefault(os.path.dirname(rel), []).append(rel)

    # Removed: one leaf folder (deepest, fewest files), then single files.
    leaves = [d for d in by_folder if d and d.count("/") == 2 and
              not any(o != d and o.startswith(d + "/") for o in by_folder)]
    if not leaves:
        leaves = [d for d in by_folder if d and
                  not any(o != d and o.startswith(d + "/") for o in by_folder)]
    removed = 0
    gone = set()
    if leaves and k >= 2:
        leaf = min(sorted(leaves), key=lambda d: len(by_folder[d]))
        if len(by_folder[leaf]) <= k:
            for rel in by_folder[leaf]:
                os.remove(os.path.join(root, rel))
                gone.add(rel)
                removed += 1
            os.rmdir(os.path.join(root, leaf))
            del by_folder[leaf]
    candidates = sorted(set(files) - gone)
    rng.shuffle(candidates)
    remaining = {d: len(v) for d, v in by_folder.items()}
    for rel in candidates:
        if removed >= k:
            break
        d = os.path.dirname(rel)
        if remaining[d] <= 1:
            continue
        os.chmod(os.path.join(root, rel), 0o644)
        os.remove(os.path.join(root, rel))
        remaining[d] -= 1
        gone.add(rel)
        removed += 1

    # Changed: new contents (sometimes a new size) and a later time.
    alive = sorted(set(files) - gone)
    changed = rng.sample(alive, min(k, len(alive)))
    for rel in changed:
        path = os.path.join(root, rel)
        st = os.stat(path)
        size = st.st_size if rng.random() < 0.5 else rng.randint(1024, 16384)
        os.chmod(path, 0o644)
        t = st.st_mtime_ns + (3600 + rng.randrange(86400)) * 1_000_000_000
        _write_small(path, rel + " (changed)", size, rng, pool, seed, t, st.st_mode & 0o777)

    # Added: a new folder with a few files, the rest spread over existing folders.
    added = 0
    existing = sorted(d for d in by_folder)
    tops = [d for d in existing if d and "/" not in d] or [""]
    new_folder = os.path.join(rng.choice(tops), "new folder (added)")
    os.makedirs(os.path.join(root, new_folder), exist_ok=True)
    for i in range(k):
        home = new_folder if i < max(1, k // 10) else rng.choice(existing)
        rel = os.path.join(home, f"added {i:05d}.dat")
        _write_small(os.path.join(root, rel), rel, rng.randint(1024, 16384), rng, pool, seed,
                     _mtime_ns(rng) + SPAN_SECONDS * 1_000_000_000, 0o644)
        added += 1
    return len(changed), added, removed


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="kind", required=True)
    s = sub.add_parser("small")
    s.add_argument("dir")
    s.add_argument("--files", type=int, default=20000)
    s.add_argument("--folders", type=int, default=1000)
    s.add_argument("--seed", type=int, default=1)
    lg = sub.add_parser("large")
    lg.add_argument("dir")
    lg.add_argument("--count", type=int, default=4)
    lg.add_argument("--mib", type=int, default=64)
    lg.add_argument("--seed", type=int, default=1)
    m = sub.add_parser("mutate")
    m.add_argument("dir")
    m.add_argument("--seed", type=int, default=1)
    m.add_argument("--fraction", type=float, default=0.01)
    args = ap.parse_args(argv)
    if args.kind == "small":
        gen_small(args.dir, args.files, args.folders, args.seed)
    elif args.kind == "large":
        gen_large(args.dir, args.count, args.mib << 20, args.seed)
    else:
        print("changed %d, added %d, removed %d" % mutate(args.dir, args.seed, args.fraction))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
