"""The plug-in's dynamic symbol table: Pd finds the class through
stoky_tilde_setup alone, and nothing of the flext copy compiled into it may
be visible to (or merged with) other plug-ins in the same process."""

import os
import subprocess

import pdharness
from pdharness import PLUGIN

READELF = os.environ.get("STOKY_READELF", "readelf")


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


class PluginSymbols(pdharness.TestCase):
    def test_file_name_is_what_pd_looks_for(self):
        self.assertEqual(os.path.basename(PLUGIN), pdharness.PLUGIN_NAME)

    def test_only_the_entry_point_is_defined_and_exported(self):
        # Unique (merged) or weak flext symbols would show here as well.
        defined = [s[:4] for s in dynamic_symbols(PLUGIN) if s[4] != "UND" and s[0]]
        self.assertEqual(defined, [("stoky_tilde_setup", "FUNC", "GLOBAL", "DEFAULT")])


if __name__ == "__main__":
    pdharness.main()
