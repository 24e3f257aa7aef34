"""Writes the deken packages of stoky~ for one configured build (the target
"deken" of cmake/install.cmake runs it with what CMake knows):

  stoky~[vVERSION](PLATFORM).dek         the install folder stoky~/, zipped
  stoky~[vVERSION](PLATFORM).dek.sha256  its SHA-256 digest, bare hex
  stoky~[vVERSION](PLATFORM).dek.txt     "stoky~", a tab, the description
  stoky~[vVERSION](Sources).dek          the source tree under stoky~/
  stoky~[vVERSION](Sources).dek.sha256

PLATFORM is the build's platform as deken names it (Linux-amd64-32, ...); a
plug-in for several (the fat one for macOS) names each in turn, one
--platform each.

The same tree always makes the same bytes: every file carries one time
stamp (SOURCE_DATE_EPOCH, or the last commit's), and Info-ZIP's zip lists
the files in a fixed order without extra attributes.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile


def checkout(source):
    """Whether source is the top folder of a git checkout (a copy of the
    sources inside another checkout is not)."""
    try:
        done = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"],
                              capture_output=True, text=True)
    except FileNotFoundError:
        return False
    top = done.stdout.strip()
    return done.returncode == 0 and os.path.realpath(top) == os.path.realpath(source)


def stamp(source):
    """SOURCE_DATE_EPOCH, or the time of the last commit of the sources (0
    outside a git checkout)."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    if not checkout(source):
        return 0
    done = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                          capture_output=True, text=True)
    return int(done.stdout) if done.returncode == 0 and done.stdout.strip() else 0


def zip_names(cwd, names, archive):
    """Info-ZIP's zip of the names (relative to cwd), in byte order, no extra
    attributes, times read as UTC."""
    listing = "".join(n + "\n" for n in sorted(names, key=os.fsencode))
    subprocess.run(["zip", "-q", "-X", "-@", archive], cwd=cwd, input=listing.encode(),
                   env=dict(os.environ, TZ="UTC"), check=True)


def write_digest(path):
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(path + ".sha256", "w", encoding="ascii") as f:
        f.write(digest)


def tree(top):
    """top and everything below it, as paths relative to top's parent."""
    parent = os.path.dirname(top)
    found = [os.path.relpath(top, parent)]
    for here, dirs, files in os.walk(top):
        for name in dirs + files:
            found.append(os.path.relpath(os.path.join(here, name), parent))
    return found


def binary_package(cmake, build, archive, when, tmp):
    """Exactly what `cmake --install --strip` puts into stoky~/ (the plug-in
    without its symbol table and debugging sections). binutils' strip writes
    a PE time stamp into a DLL, SOURCE_DATE_EPOCH's if set: 0, as the linker
    left it (--no-insert-timestamp)."""
    stage = os.path.join(tmp, "stage")
    with open(os.path.join(tmp, "install.log"), "wb") as log:
        subprocess.run([cmake, "--install", build, "--prefix", stage, "--strip"], stdout=log,
                       env=dict(os.environ, SOURCE_DATE_EPOCH="0"), check=True)
    names = tree(os.path.join(stage, "stoky~"))
    for name in names:
        os.utime(os.path.join(stage, name), (when, when), follow_symlinks=False)
    zip_names(stage, names, archive)


def sources_package(source, archive, tmp):
    """The tree as git tracks it at HEAD, or, outside a git checkout, every
    file but the build and output folders."""
    if checkout(source):
        subprocess.run(["git", "-C", source, "archive", "--format=zip", "--prefix=stoky~/", "-o",
                        archive, "HEAD"], check=True)
        changed = subprocess.run(["git", "-C", source, "status", "--porcelain",
                                  "--untracked-files=no"], capture_output=True, text=True).stdout
        if changed.strip():
            print("deken: note: uncommitted changes are not in %s" % os.path.basename(archive),
                  file=sys.stderr)
        return
    os.symlink(source, os.path.join(tmp, "stoky~"))
    names = []
    for here, dirs, files in os.walk(os.path.join(tmp, "stoky~"), followlinks=True):
        rel = os.path.relpath(here, tmp)
        dirs[:] = [d for d in dirs if d != ".git"
                   and not (rel == "stoky~" and (d.startswith("build") or d == "out"))]
        names += [os.path.join(rel, f) for f in files
                  if f != ".git" and not (rel == "stoky~" and (f.startswith("build") or f == "out"))
                  and os.path.isfile(os.path.join(here, f))]
    zip_names(tmp, names, archive)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", required=True, help="the project's version, e.g. 0.6.0")
    parser.add_argument("--platform", required=True, action="append",
                        help="a platform of the plug-in as deken names it, e.g. Linux-amd64-32")
    parser.add_argument("--description", required=True, help="the one line of the object list")
    parser.add_argument("--source", required=True, help="the top folder of the sources")
    parser.add_argument("--cmake", default="cmake", help="the cmake that installs the build")
    parser.add_argument("build", help="a built tree")
    parser.add_argument("out", help="the folder the packages go to")
    args = parser.parse_args(argv)
    build, out, source = (os.path.abspath(p) for p in (args.build, args.out, args.source))
    binary = "stoky~[v%s](%s).dek" % (args.version, ")(".join(args.platform))
    sources = "stoky~[v%s](Sources).dek" % args.version
    os.makedirs(out, exist_ok=True)
    for name in (binary, binary + ".sha256", binary + ".txt", sources, sources + ".sha256"):
        if os.path.lexists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    with tempfile.TemporaryDirectory() as tmp:
        binary_package(args.cmake, build, os.path.join(out, binary), stamp(source), tmp)
        write_digest(os.path.join(out, binary))
        with open(os.path.join(out, binary + ".txt"), "w", encoding="utf-8") as f:
            f.write("stoky~\t%s\n" % args.description)
        sources_package(source, os.path.join(out, sources), tmp)
        write_digest(os.path.join(out, sources))
    print("deken packages of stoky~ %s in %s:" % (args.version, out))
    print("  %s (+ .sha256, .txt)" % binary)
    print("  %s (+ .sha256)" % sources)


if __name__ == "__main__":
    main()
