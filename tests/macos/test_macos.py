"""The macOS plug-in, checked without a Mac: what macOS's loader (dyld) and
kernel read of it, from the file itself.

A fat file with a slice for Apple silicon and one for Intel Macs, each a
bundle that
- links libSystem and nothing else, so that it needs nothing beyond what
  every Mac has;
- takes from elsewhere only Pd's functions and data, looked up in the
  process when Pd loads it (the same set the Linux build takes from Pd),
  and functions of libSystem for macOS 11, none of them the math of the
  walk (log, exp and pow are compiled in);
- runs on macOS 11 and later, exports stoky_tilde_setup alone, keeps no
  local symbols or debug map, and carries on arm64 a valid ad-hoc code
  signature, without which Apple silicon refuses to map its pages.
The deken package holds the fat file for both platforms.
"""

import hashlib
import os
import re
import subprocess
import tempfile
import zipfile

import macho
import pdharness
from pdharness import PLUGIN, SOURCE, VERSION

READELF = os.environ.get("STOKY_READELF", "readelf")
LLVM_OBJDUMP = os.environ.get("STOKY_LLVM_OBJDUMP", "llvm-objdump")
# A Linux build of the same sources, and the Pd it plays in.
LINUX_PLUGIN = os.environ.get("STOKY_LINUX_PLUGIN", "")
PD = os.environ.get("STOKY_PD", "pd")
LIBSYSTEM_TBD = os.environ.get("STOKY_LIBSYSTEM_TBD", "")
CMAKE = os.environ.get("STOKY_CMAKE", "cmake")
BUILD = os.environ.get("STOKY_BUILD_DIR", "")

LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
SLICES = {"arm64", "x86_64"}
OLDEST_MACOS = (11, 0, 0)
# What Apple's linker writes for a bundle linked with -undefined
# dynamic_lookup: a two-level namespace image (MH_TWOLEVEL), to be bound by
# dyld (MH_DYLDLINK), with no symbol left unresolved at link time
# (MH_NOUNDEFS): each undefined one is bound either to a library of its
# list or, with the special ordinal, to a lookup in the flat namespace when
# it is loaded. No weak definitions: nothing to merge with other images.
FLAGS = {"MH_NOUNDEFS", "MH_DYLDLINK", "MH_TWOLEVEL"}
CS_ADHOC = 0x2


def elf_symbols(path, defined):
    """Names of the dynamic symbols of an ELF file, defined or undefined,
    without their version; the undefined ones only if unversioned (taken
    from the executable, not a library) and not weak."""
    out = subprocess.run([READELF, "--dyn-syms", "--wide", path], capture_output=True,
                         text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        f = line.split()
        if len(f) < 8 or not f[0].endswith(":"):
            continue
        if defined and f[6] != "UND":
            names.add(f[7].split("@")[0])
        elif not defined and f[6] == "UND" and "@" not in f[7] and f[4] != "WEAK":
            names.add(f[7])
    return names


def tbd_symbols(path, arch):
    """Every symbol a text stub of Apple's SDK (each library in it, the
    re-exported ones too) exports for ARCH on macOS."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    symbols = set()
    for item in re.split(r"\n\s*- targets:", text)[1:]:
        targets = item[item.index("[") + 1:item.index("]")]
        if "%s-macos" % arch not in re.findall(r"[\w-]+", targets):
            continue
        for key in ("symbols", "weak-symbols", "thread-local-symbols"):
            for m in re.finditer(r"\n\s*%s:\s*\[([^\]]*)\]" % key, item):
                symbols.update(s.strip().strip("'") for s in m.group(1).split(",") if s.strip())
    return symbols


def read_slices():
    with open(PLUGIN, "rb") as f:
        return {arch: macho.Image(data) for arch, data in macho.slices(f.read()).items()}


class FatPlugin(pdharness.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.slices = read_slices()

    def test_one_file_for_both_processors(self):
        self.assertEqual(os.path.basename(PLUGIN), "stoky~.d_fat")
        with open(PLUGIN, "rb") as f:
            self.assertEqual(f.read(4), b"\xca\xfe\xba\xbe")
        self.assertEqual(set(self.slices), SLICES)
        # The kernel maps each slice by pages: 16 KiB on Apple silicon, 4 KiB on Intel.
        with open(PLUGIN, "rb") as f:
            data = f.read()
        for arch, offset, size, align in macho.fat_arches(data):
            with self.subTest(slice=arch):
                self.assertGreaterEqual(align, 14 if arch == "arm64" else 12)
                self.assertEqual(offset % (1 << align), 0)
                self.assertLessEqual(offset + size, len(data))

    def test_a_bundle_that_links_only_libsystem(self):
        for arch, image in sorted(self.slices.items()):
            with self.subTest(slice=arch):
                self.assertEqual(image.filetype, macho.MH_BUNDLE)
                self.assertEqual(image.linked_libraries(), [LIBSYSTEM])
                self.assertIsNone(image.command(macho.LC_ID_DYLIB))

    def test_header_flags_of_a_plug_in_bound_at_load(self):
        for arch, image in sorted(self.slices.items()):
            with self.subTest(slice=arch):
                self.assertEqual(image.flag_names(), FLAGS)
                self.assertEqual(image.weak_bindings(), {})

    def test_runs_on_macos_11(self):
        for arch, image in sorted(self.slices.items()):
            with self.subTest(slice=arch):
                self.assertLessEqual(image.minimum_macos(), OLDEST_MACOS)

    def test_exports_only_the_entry_point_and_is_stripped(self):
        for arch, image in sorted(self.slices.items()):
            with self.subTest(slice=arch):
                self.assertEqual(image.exports(), {"_stoky_tilde_setup": 0})
                self.assertEqual(image.debug_symbols(), [])
                self.assertEqual(image.local_symbols(), [])
                defined = [name for name, n_type, _, _ in image.symbols()
                           if n_type & macho.N_TYPE != macho.N_UNDF]
                self.assertEqual(defined, ["_stoky_tilde_setup"])

    def test_takes_pd_from_the_process_and_the_rest_from_libsystem(self):
        pdharness.require(LINUX_PLUGIN, "Linux build to compare with (STOKY_LINUX_PLUGIN)")
        pdharness.require(LIBSYSTEM_TBD, "libSystem's symbol list (STOKY_LIBSYSTEM_TBD)")
        from_pd = elf_symbols(LINUX_PLUGIN, defined=False)
        self.assertIn("class_new", from_pd)
        pd_exports = elf_symbols(os.path.realpath(PD), defined=True)
        self.assertLessEqual(from_pd, pd_exports, "not defined by Pd")
        for arch, image in sorted(self.slices.items()):
            with self.subTest(slice=arch):
                undefined = image.undefined_symbols()
                flat = {n[1:] for n, o in undefined.items() if o == macho.DYNAMIC_LOOKUP_ORDINAL}
                system = {n for n, o in undefined.items() if o == 1}
                self.assertEqual(flat, from_pd)
                self.assertEqual(set(undefined), {"_" + n for n in flat} | system,
                                 "bound to neither libSystem nor the process")
                self.assertEqual(system - tbd_symbols(LIBSYSTEM_TBD, arch), set(),
                                 "not in libSystem for macOS 11")
                # The walk's math is the plug-in's own, rounded as glibc's
                # (macOS's libm rounds some results otherwise).
                self.assertEqual(system & {"_log", "_exp", "_pow"}, set())
                # The binding information dyld follows says the same.
                bindings = image.bindings()
                self.assertEqual({n for n, o in bindings.items()
                                  if o == macho.BIND_SPECIAL_DYLIB_FLAT_LOOKUP}, {"_" + n for n in flat})
                self.assertEqual({o for o in bindings.values()},
                                 {1, macho.BIND_SPECIAL_DYLIB_FLAT_LOOKUP})
                self.assertLessEqual(set(bindings), set(undefined))

    def test_no_fused_multiply_add(self):
        # The output is defined with every product rounded before it is
        # added (-ffp-contract=off); an fmadd in the slice, from the flags
        # lost or from math code taking its FMA path, rounds once instead.
        fused = {"arm64": re.compile(r"\s(fmadd|fmsub|fnmadd|fnmsub)\s"),
                 "x86_64": re.compile(r"\svfn?m(add|sub)", re.I)}
        for arch in sorted(self.slices):
            with self.subTest(slice=arch):
                code = subprocess.run([LLVM_OBJDUMP, "-d", "--arch-name=" + arch, PLUGIN],
                                      capture_output=True, text=True, check=True).stdout
                self.assertGreater(code.count("\n"), 10000)
                self.assertEqual(fused[arch].findall(code), [])

    def test_unwind_tables_lead_an_exception_out(self):
        # An exception (std::bad_alloc in a constructor, say) reaches its
        # handler only if every function on its way says how to leave its
        # frame: compactly, or in a DWARF entry of __eh_frame that the
        # compact table points at. A linker that copies __eh_frame without
        # resolving it leaves those pointers wrong, and the process ends.
        for arch, image in sorted(self.slices.items()):
            with self.subTest(slice=arch):
                entries = image.compact_unwind()
                self.assertGreater(len(entries), 100)
                mode = image.dwarf_unwind_mode()
                for address, encoding in entries:
                    if encoding & 0x0F000000 != mode:
                        continue
                    start, end = image.eh_frame_entry(encoding & 0xFFFFFF)
                    self.assertTrue(start <= address < end,
                                    "function at 0x%x: its DWARF entry covers 0x%x-0x%x"
                                    % (address, start, end))

    def test_apple_silicon_slice_is_signed(self):
        for arch, image in sorted(self.slices.items()):
            with self.subTest(slice=arch):
                if arch != "arm64" and image.command(macho.LC_CODE_SIGNATURE) is None:
                    continue  # Intel Macs run unsigned code
                identifier, flags = image.code_signature()
                self.assertEqual(identifier, "stoky~.d_fat")
                self.assertTrue(flags & CS_ADHOC, "not an ad-hoc signature")


class Package(pdharness.TestCase):
    """The deken package for both platforms: the install folder with the
    fat file, its digest and object list, the same bytes every time."""

    def test_names_both_platforms_and_repeats_byte_for_byte(self):
        pdharness.require(BUILD, "build folder (STOKY_BUILD_DIR)")
        name = "stoky~[v%s](Darwin-amd64-32)(Darwin-arm64-32).dek" % VERSION
        made = []
        with tempfile.TemporaryDirectory(prefix="stoky-macos-") as work:
            for run in ("a", "b"):
                out = os.path.join(work, run)
                self.assertEqual(os.path.basename(pdharness.deken(BUILD, out, CMAKE)), name)
                self.assertIn(name, os.listdir(out))
                with open(os.path.join(out, name), "rb") as f:
                    made.append(f.read())
            package = os.path.join(work, "a", name)
            self.assertEqual(made[0], made[1])
            with open(package + ".sha256", encoding="ascii") as f:
                self.assertEqual(f.read(), hashlib.sha256(made[0]).hexdigest())
            with open(package + ".txt", encoding="utf-8") as f:
                self.assertTrue(f.read().startswith("stoky~\t"))
            installed = os.path.join(work, "installed")
            subprocess.run([CMAKE, "--install", BUILD, "--prefix", installed], check=True,
                           stdout=subprocess.DEVNULL)
            with zipfile.ZipFile(package) as z:
                files = {n: z.read(n) for n in z.namelist() if not n.endswith("/")}
            self.assertEqual(files, pdharness.tree(installed))
            with open(PLUGIN, "rb") as f:
                self.assertEqual(files["stoky~/stoky~.d_fat"], f.read())


if __name__ == "__main__":
    pdharness.main()
