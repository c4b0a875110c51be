#!/usr/bin/python3
"""Checks that scripts/install-deps.sh installs every Debian package the build and the tests use.

A machine that has a package only because someone installed it by hand builds and tests the
project, while a fresh one fails. This finds the files a build used and the tests reach:

- the headers of every object (ninja's dependency log), the files the ninja files name (compilers
  and their launcher, libraries linked, the CMake files the configure step read) and CMakeCache.txt's paths (programs
  found, package configuration folders);
- the programs the tests run (CTest's commands, and the programs the test scripts and sources
  call by name or path), the Python modules the tests, the workflow and the scripts import, and
  the R packages the tests' R code loads;

maps each to the package that owns it through dpkg's file lists, and requires that package to be
one install-deps.sh lists, one those depend on (recursively, among the installed packages), or
one every Debian system has (Essential, or Priority required). It fails naming each other
package, with a file of it and where that file was used. It also names, as a note, any listed
package that nothing found here needs, since removing it from the list would go unnoticed.

Usage: scripts/check-deps.py [BUILD_DIR] [-- INSTALL_DEPS_OPTION...]
BUILD_DIR defaults to build/release; the options choose install-deps.sh's list (none: the base).
"""

import ast
import glob
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DPKG_INFO = Path("/var/lib/dpkg/info")
DPKG_STATUS = Path("/var/lib/dpkg/status")
SYSTEM_PYTHON = "/usr/bin/python3"
R_LIBRARIES = ("/usr/lib/R/site-library", "/usr/lib/R/library", "/usr/local/lib/R/site-library")


class Uses:
    """Files outside the project, each with the first place that used it."""

    def __init__(self, inside):
        self.inside = [str(p) for p in inside]
        self.where = {}

    def add(self, path, where):
        path = os.path.normpath(path)
        if any(path == p or path.startswith(p + "/") for p in self.inside):
            return
        if os.path.exists(path):
            self.where.setdefault(path, where)


# --- what the build used ---------------------------------------------------------------------

def absolute_tokens(text):
    return re.findall(r"(?<![\w.$-])(/(?:[\w.+@-]+/)*[\w.+@-]+)", text)


def build_files(build, uses):
    for ninja in (build / "build.ninja", build / "CMakeFiles/rules.ninja"):
        for path in absolute_tokens(ninja.read_text(encoding="utf-8", errors="replace")):
            if os.path.isfile(path):
                uses.add(path, ninja.name)
    deps = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True, text=True,
                          check=True).stdout
    for line in deps.splitlines():
        if line.startswith(" ") and line.strip().startswith("/"):
            uses.add(line.strip(), "a compiled source's headers")
    for line in (build / "CMakeCache.txt").read_text(encoding="utf-8").splitlines():
        match = re.match(r"([\w.-]+):(?:FILEPATH|PATH|STRING|INTERNAL)=(/.*)$", line)
        if not match:
            continue
        name, value = match.groups()
        where = f"CMakeCache.txt's {name}"
        if os.path.isfile(value):
            uses.add(value, where)
        elif os.path.isdir(value) and name.endswith("_DIR"):
            # A package's configuration folder (FOO_DIR); an include folder holds every package's headers.
            for config in glob.glob(os.path.join(value, "*.cmake")):
                uses.add(config, where)


# --- what the tests reach --------------------------------------------------------------------

def ctest_commands(build, uses):
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True,
                           check=True).stdout
    for test in json.loads(shown).get("tests", []):
        for word in test.get("command", []):
            if word.startswith("/") and os.path.isfile(word):
                uses.add(word, f"the test {test['name']}")


def project_files(patterns):
    files = subprocess.run(["git", "ls-files", "-z", *patterns], cwd=ROOT, capture_output=True,
                           check=True).stdout.decode().split("\0")
    return [ROOT / f for f in files if f]


def called_programs(uses):
    """Programs the tests name: a path in quotes, shutil.which("x"), or a command list's first word."""
    patterns = [r"""["'](/usr/(?:s?bin|lib)/[\w.+-]+)["']""",
                r"""shutil\.which\(\s*["']([\w.+-]+)["']""",
                r"""subprocess\.\w+\(\s*\[\s*["']([\w.+-]+)["']"""]
    for source in project_files(["tests/*", "workflow/*"]):
        if source.suffix not in (".py", ".cpp", ".h", ".smk", ".sh") and source.name != "Snakefile":
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for pattern in patterns:
            for name in re.findall(pattern, text):
                path = name if name.startswith("/") else shutil.which(name, path="/usr/sbin:/usr/bin:/sbin:/bin")
                where = f"{source.relative_to(ROOT)} runs {name}"
                if path is None:
                    raise SystemExit(f"check-deps: {where}, which is not installed")
                uses.add(path, where)


def imported_modules(source):
    text = source.read_text(encoding="utf-8")
    if source.suffix == ".py":
        names = set()
        for node in ast.walk(ast.parse(text, str(source))):
            if isinstance(node, ast.Import):
                names.update(alias.name.split(".")[0] for alias in node.names)
            elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
                names.add(node.module.split(".")[0])
        return names
    # Snakemake's files are Python with rules among it: their import lines are read as they stand.
    return set(re.findall(r"^\s*(?:import|from)\s+([\w]+)", text, re.MULTILINE))


def python_modules(uses):
    sources = [s for s in project_files(["tests/*", "workflow/*", "scripts/*"])
               if s.suffix in (".py", ".smk") or s.name == "Snakefile"]
    wanted = {}
    for source in sources:
        for name in imported_modules(source):
            wanted.setdefault(name, source)
    finder = ("import importlib.util, json, sys\n"
              "sys.path[:0] = sys.argv[2:]\n"
              "out = {}\n"
              "for n in sys.argv[1].split(','):\n"
              "    s = importlib.util.find_spec(n)\n"
              "    out[n] = None if s is None else (s.origin or (list(s.submodule_search_locations or []) or [''])[0])\n"
              "print(json.dumps(out))\n")
    local_dirs = sorted({str(s.parent) for s in sources})
    found = json.loads(subprocess.run([SYSTEM_PYTHON, "-c", finder, ",".join(sorted(wanted)), *local_dirs],
                                      capture_output=True, text=True, check=True).stdout)
    for name, origin in sorted(found.items()):
        where = f"{wanted[name].relative_to(ROOT)} imports {name}"
        if origin is None:
            raise SystemExit(f"check-deps: {where}, which {SYSTEM_PYTHON} cannot find")
        if origin.startswith("/"):
            uses.add(origin, where)


def r_packages(uses):
    for source in project_files(["tests/*"]):
        if source.suffix not in (".py", ".R", ".r"):
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        names = set(re.findall(r"\blibrary\(\s*[\"']?([\w.]+)", text)) | set(re.findall(r"\b([A-Za-z][\w.]*)::", text))
        for name in sorted(names):
            for library in R_LIBRARIES:
                description = os.path.join(library, name, "DESCRIPTION")
                if os.path.isfile(description):
                    uses.add(description, f"{source.relative_to(ROOT)} loads R's {name}")
                    break


# --- the packages ----------------------------------------------------------------------------

def file_owners():
    owners = {}
    for listing in DPKG_INFO.glob("*.list"):
        package = listing.stem.split(":")[0]
        for line in listing.read_text(encoding="utf-8", errors="replace").splitlines():
            owners.setdefault(line, package)
    return owners


def merged_usr_variants(path):
    yield path
    for short in ("/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/"):
        if path.startswith(short):
            yield "/usr" + path
        elif path.startswith("/usr" + short):
            yield path[len("/usr"):]


def owner_of(path, owners):
    """The package owning the path, following symbolic links (alternatives among them) a step at a time."""
    seen = set()
    while path not in seen:
        seen.add(path)
        for variant in merged_usr_variants(path):
            if variant in owners:
                return owners[variant]
        if not os.path.islink(path):
            break
        path = os.path.normpath(os.path.join(os.path.dirname(path), os.readlink(path)))
    for variant in merged_usr_variants(os.path.realpath(path)):
        if variant in owners:
            return owners[variant]
    return None


def installed_packages():
    """Name -> fields of every installed package, and virtual name -> the packages providing it."""
    packages, provides = {}, {}
    for stanza in DPKG_STATUS.read_text(encoding="utf-8").split("\n\n"):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + line
            elif ":" in line:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        if fields.get("Status", "").endswith(" installed") and "Package" in fields:
            packages[fields["Package"]] = fields
    for name, fields in packages.items():
        for alternative in relations(fields.get("Provides", "")):
            for provided in alternative:
                provides.setdefault(provided, []).append(name)
    return packages, provides


def relations(text):
    """A Depends-like field as a list of alternatives, each a list of bare package names."""
    groups = []
    for group in text.split(","):
        names = [re.sub(r"\s*[\(\[<].*$", "", a.strip()).split(":")[0] for a in group.split("|")]
        names = [n for n in names if n]
        if names:
            groups.append(names)
    return groups


def satisfier(alternatives, packages, provides):
    """The installed package apt would pick for a dependency: the first alternative that is there."""
    for name in alternatives:
        if name in packages:
            return [name]
        if name in provides:
            return provides[name][:1]
    return []


def closure(listed, packages, provides):
    reached, stack = set(), [p for p in listed if p in packages]
    while stack:
        name = stack.pop()
        if name in reached:
            continue
        reached.add(name)
        fields = packages[name]
        for field in ("Pre-Depends", "Depends"):
            for alternatives in relations(fields.get(field, "")):
                stack.extend(satisfier(alternatives, packages, provides))
    return reached


def every_system(packages, provides):
    base = [n for n, f in packages.items() if f.get("Essential") == "yes" or f.get("Priority") == "required"]
    return closure(base, packages, provides)


def listed_packages(options):
    out = subprocess.run([str(ROOT / "scripts/install-deps.sh"), "--list", *options], capture_output=True,
                         text=True, check=True).stdout
    return out.split()


# --- the verdict -----------------------------------------------------------------------------

def main(argv):
    options = argv[argv.index("--") + 1:] if "--" in argv else []
    positional = argv[:argv.index("--")] if "--" in argv else argv
    build = Path(positional[0] if positional else ROOT / "build/release").resolve()
    if not (build / "build.ninja").is_file() or not (build / "CMakeCache.txt").is_file():
        raise SystemExit(f"check-deps: {build} holds no configured build (build.ninja, CMakeCache.txt)")
    uses = Uses([ROOT, build])
    build_files(build, uses)
    ctest_commands(build, uses)
    called_programs(uses)
    python_modules(uses)
    r_packages(uses)

    owners = file_owners()
    packages, provides = installed_packages()
    listed = listed_packages(options)
    not_installed = [p for p in listed if p not in packages]
    if not_installed:
        raise SystemExit("check-deps: install-deps.sh lists packages this machine lacks (run it first): "
                         + ", ".join(not_installed))
    base = every_system(packages, provides)
    allowed = closure(listed, packages, provides) | base

    unowned, missing, used_by = {}, {}, {}
    for path, where in sorted(uses.where.items()):
        package = owner_of(path, owners)
        if package is None:
            unowned.setdefault(path, where)
        else:
            used_by.setdefault(package, (path, where))
            if package not in allowed:
                missing.setdefault(package, (path, where))

    for package, (path, where) in sorted(missing.items()):
        print(f"check-deps: {package} is used but scripts/install-deps.sh does not install it: "
              f"{path} ({where})", file=sys.stderr)
    for path, where in sorted(unowned.items()):
        print(f"check-deps: {path} ({where}) belongs to no Debian package: installed by hand?",
              file=sys.stderr)
    for package in listed:
        others = closure([p for p in listed if p != package], packages, provides) | base
        if not any(p not in others for p in used_by):
            print(f"check-deps: note: nothing found here needs {package} alone (it is listed, and "
                  "brought in by another listed package or unused by this build)")
    print(f"check-deps: {len(uses.where)} files used, from {len(used_by)} packages; "
          f"install-deps.sh lists {len(listed)}, which bring {len(allowed - base)} beyond every system's")
    if missing or unowned:
        return 1
    print("check-deps: every package the build and the tests use is installed by scripts/install-deps.sh")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
