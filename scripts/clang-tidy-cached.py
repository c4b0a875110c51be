#!/usr/bin/env python3
"""Runs clang-tidy on sources two at a time, skipping each source whose run has passed before.

A source's key is the SHA-256 of what clang-tidy's verdict depends on: the clang-tidy version,
every .clang-tidy file of the repository, the source's compile command, the source as that
command preprocesses it with every header in it (comments kept, since NOLINT lives in comments),
and the whole text of each of the repository's files it includes (for the comments inside macro
definitions, which preprocessing drops). A passing run leaves its key in the cache folder,
${XDG_CACHE_HOME:-~/.cache}/morlan-lint; a run with any finding leaves nothing, so it is checked
again next time. The repository's own path is taken out of the key, so that every clone of the
same code shares its keys. Removing the folder makes the next run check everything.

Usage: scripts/clang-tidy-cached.py BUILD_FOLDER SOURCE...   (from the repository's top folder)
"""

import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import time

TIDY = "clang-tidy-14"
JOBS = 2
# Keys not used for this long are dropped, so that the folder does not grow without end.
UNUSED_DAYS = 60
# A line marker of the preprocessed text names each file it comes from: # 12 "path" flags
LINE_MARKER = re.compile(rb'^# \d+ "([^"]*)"', re.MULTILINE)


def cache_folder():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    folder = pathlib.Path(base) / "morlan-lint"
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def common_text(root):
    """The part of every key that does not depend on the source: clang-tidy and its settings."""
    text = subprocess.run([TIDY, "--version"], check=True, capture_output=True, text=True).stdout
    configs = subprocess.run(["git", "ls-files", "*.clang-tidy", ".clang-tidy"], cwd=root, check=True,
                             capture_output=True, text=True).stdout.split()
    for config in sorted(configs):
        text += f"\n== {config}\n" + (root / config).read_text()
    return text


def preprocess_arguments(entry):
    """The compile command with its output and -c replaced by preprocessing to standard output."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument == "-o":
            skip = True
        elif argument != "-c":
            kept.append(argument)
    return kept + ["-E", "-C", "-o", "-"]


def own_files(entry, preprocessed, root_bytes):
    """The repository's files the preprocessed text came from, each as its name and its text."""
    named = {os.path.join(entry["directory"].encode(), name) for name in LINE_MARKER.findall(preprocessed)}
    own = sorted(name for name in named if name.startswith(root_bytes + b"/") and os.path.isfile(name))
    return [name + b"\n" + pathlib.Path(name.decode()).read_bytes() for name in own]


def key_of(entry, root, common):
    """The source's key, or None when it cannot be preprocessed (clang-tidy then says why)."""
    run = subprocess.run(preprocess_arguments(entry), cwd=entry["directory"], capture_output=True)
    if run.returncode != 0:
        return None
    digest = hashlib.sha256()
    placeholder = b"@MORLAN_ROOT@"
    root_bytes = str(root).encode()
    parts = [common.encode(), json.dumps(entry, sort_keys=True).encode(), run.stdout]
    for part in parts + own_files(entry, run.stdout, root_bytes):
        digest.update(part.replace(root_bytes, placeholder))
        digest.update(b"\0")
    return digest.hexdigest()


def tidy(build, source):
    """clang-tidy's verdict on one source: (passed, its findings as text)."""
    run = subprocess.run([TIDY, "-p", build, "--quiet", source], capture_output=True, text=True)
    # clang-tidy counts the compiler's warnings it did not show; only findings are kept.
    errors = [line for line in run.stderr.splitlines(keepends=True)
              if not line.rstrip().endswith((" warning generated.", " warnings generated."))]
    findings = run.stdout + "".join(errors)
    return run.returncode == 0 and not findings.strip(), findings


def check(source, build, entries, root, common, cache):
    """Checks one source unless its key passed before; returns (passed, came from the cache)."""
    entry = entries.get(str((root / source).resolve()))
    key = key_of(entry, root, common) if entry else None
    marker = cache / key if key else None
    if marker and marker.exists():
        marker.touch()
        return True, True
    passed, findings = tidy(build, source)
    sys.stdout.write(findings)
    sys.stdout.flush()
    if passed and marker:
        partial = marker.with_suffix(f".{os.getpid()}.tmp")
        partial.write_text(source + "\n")
        partial.replace(marker)
    return passed, False


def drop_unused(cache):
    limit = time.time() - UNUSED_DAYS * 86400
    for marker in cache.iterdir():
        if marker.stat().st_mtime < limit:
            marker.unlink(missing_ok=True)


def main():
    build, sources = sys.argv[1], sys.argv[2:]
    root = pathlib.Path.cwd().resolve()
    with open(pathlib.Path(build) / "compile_commands.json", encoding="utf-8") as file:
        entries = {str(pathlib.Path(entry["file"]).resolve()): entry for entry in json.load(file)}
    common = common_text(root)
    cache = cache_folder()
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        results = list(pool.map(lambda source: check(source, build, entries, root, common, cache), sources))
    drop_unused(cache)
    failed = sum(not passed for passed, _ in results)
    cached = sum(from_cache for _, from_cache in results)
    print(f"clang-tidy: {len(sources) - cached} sources checked, {cached} skipped as unchanged since "
          f"they passed (cache: {cache}), {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
