"""The plug-in's dynamic symbol table: Pd finds the class through
stoky_tilde_setup alone, and nothing of the flext copy compiled into it may
be visible to (or merged with) other plug-ins in the same process. A Windows
DLL exports that one function and needs no DLL but Pd's and the system's."""

import os
import re
import subprocess

import pdharness
from pdharness import PLUGIN

READELF = os.environ.get("STOKY_READELF", "readelf")
OBJDUMP = os.environ.get("STOKY_OBJDUMP", "objdump")

# DLLs of every Windows (mingw's C runtime is msvcrt.dll).
WINDOWS_DLLS = {"KERNEL32.dll", "msvcrt.dll"}


def is_windows_dll(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def dll_exports_and_imports(path):
    """(exported names, names of the DLLs imported) of a Windows DLL."""
    out = subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True,
                         check=True).stdout
    table = out.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    exports = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)$", table, re.M)
    imports = re.findall(r"^\s*DLL Name: (\S+)$", out, re.M)
    return exports, imports


def dynamic_symbols(path):
    """(name, type, binding, visibility, section) of every .dynsym entry."""
    out = subprocess.run([READELF, "--dyn-syms", "--wide", path], capture_output=True,
                         text=True, check=True).stdout
    symbols = []
    for line in out.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[0].endswith(":") and fields[0][:-1].isdigit():
            symbols.append((fields[7].split("@")[0], fields[3], fields[4], fields[5], fields[6]))
    return symbols


# glibc of Debian 12, the oldest system the Linux builds are made for: a
# build on a newer one asks for more and does not load there.
OLDEST_GLIBC = (2, 36)


def glibc_versions(path):
    """The glibc symbol versions the plug-in asks for, as (major, minor)."""
    out = subprocess.run([READELF, "--dyn-syms", "--wide", path], capture_output=True,
                         text=True, check=True).stdout
    return {tuple(int(n) for n in v.split(".")[:2])
            for v in re.findall(r"@GLIBC_(\d+\.\d+(?:\.\d+)?)", out)}


class PluginSymbols(pdharness.TestCase):
    def test_file_name_is_what_pd_looks_for(self):
        self.assertEqual(os.path.basename(PLUGIN), pdharness.PLUGIN_NAME)

    def test_only_the_entry_point_is_defined_and_exported(self):
        if is_windows_dll(PLUGIN):
            exports, imports = dll_exports_and_imports(PLUGIN)
            self.assertEqual(exports, ["stoky_tilde_setup"])
            # A C++ runtime DLL (libstdc++-6.dll, libgcc_s_seh-1.dll) would
            # stop the plug-in from loading on a machine without it.
            self.assertEqual(set(imports), WINDOWS_DLLS | {"pd.dll"})
            return
        # Unique (merged) or weak flext symbols would show here as well. The
        # linkers of some processors (arm64) list a few sections too: local,
        # they name no code or data that another plug-in could see.
        defined = [s[:4] for s in dynamic_symbols(PLUGIN)
                   if s[4] != "UND" and s[0] and s[1] != "SECTION"]
        self.assertEqual(defined, [("stoky_tilde_setup", "FUNC", "GLOBAL", "DEFAULT")])

    def test_needs_no_newer_glibc_than_the_oldest_system(self):
        if is_windows_dll(PLUGIN):
            return  # no glibc there: what a DLL imports is checked above
        versions = glibc_versions(PLUGIN)
        self.assertTrue(versions, "no glibc symbol versions found")
        self.assertLessEqual(max(versions), OLDEST_GLIBC)


if __name__ == "__main__":
    pdharness.main()
