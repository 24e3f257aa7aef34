"""A reader of the Mach-O files that macOS loads: a universal ("fat") file
and the 64-bit images in it, with what dyld reads of them: the header, the
load commands, the symbol table, the binding and export information and
the code signature."""

import hashlib
import struct

FAT_MAGIC = 0xCAFEBABE
MH_MAGIC_64 = 0xFEEDFACF

CPU_TYPE_X86_64 = 0x01000007
CPU_TYPE_ARM64 = 0x0100000C
CPU_NAMES = {CPU_TYPE_X86_64: "x86_64", CPU_TYPE_ARM64: "arm64"}

MH_BUNDLE = 0x8
MH_DYLIB = 0x6
FLAGS = {
    0x1: "MH_NOUNDEFS",
    0x4: "MH_DYLDLINK",
    0x80: "MH_TWOLEVEL",
    0x100: "MH_FORCE_FLAT",
    0x8000: "MH_WEAK_DEFINES",
    0x10000: "MH_BINDS_TO_WEAK",
    0x100000: "MH_NO_REEXPORTED_DYLIBS",
    0x200000: "MH_PIE",
}

LC_REQ_DYLD = 0x80000000
LC_SYMTAB = 0x2
LC_DYSYMTAB = 0xB
LC_LOAD_DYLIB = 0xC
LC_ID_DYLIB = 0xD
LC_LOAD_WEAK_DYLIB = 0x18 | LC_REQ_DYLD
LC_REEXPORT_DYLIB = 0x1F | LC_REQ_DYLD
LC_LAZY_LOAD_DYLIB = 0x20
LC_UPWARD_DYLIB = 0x23 | LC_REQ_DYLD
LC_CODE_SIGNATURE = 0x1D
LC_DYLD_INFO = 0x22
LC_DYLD_INFO_ONLY = 0x22 | LC_REQ_DYLD
LC_VERSION_MIN_MACOSX = 0x24
LC_BUILD_VERSION = 0x32
LC_DYLD_EXPORTS_TRIE = 0x33 | LC_REQ_DYLD
LC_DYLD_CHAINED_FIXUPS = 0x34 | LC_REQ_DYLD
DYLIB_COMMANDS = (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB,
                  LC_UPWARD_DYLIB)
PLATFORM_MACOS = 1

N_STAB = 0xE0
N_TYPE = 0x0E
N_EXT = 0x01
N_UNDF = 0x0
# The library ordinal of an undefined symbol, in the high byte of n_desc.
SELF_LIBRARY_ORDINAL = 0x0
DYNAMIC_LOOKUP_ORDINAL = 0xFE
EXECUTABLE_ORDINAL = 0xFF

# Binding opcodes (mach-o/loader.h).
BIND_OPCODE_MASK = 0xF0
BIND_IMMEDIATE_MASK = 0x0F
BIND_SPECIAL_DYLIB_FLAT_LOOKUP = -2


def _leb(data, pos):
    """The 7-bit groups from pos on: their value, its bits, the last byte
    and the position after it."""
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, shift, byte, pos


def uleb(data, pos):
    value, _, _, pos = _leb(data, pos)
    return value, pos


def sleb(data, pos):
    value, shift, last, pos = _leb(data, pos)
    if last & 0x40:
        value -= 1 << shift
    return value, pos


def version(v):
    """A packed xxxx.yy.zz version as a tuple."""
    return (v >> 16, (v >> 8) & 0xFF, v & 0xFF)


def fat_arches(data):
    """(architecture name, offset, size, alignment as a power of 2) of each
    slice of a fat file."""
    (magic, count) = struct.unpack_from(">II", data, 0)
    if magic != FAT_MAGIC:
        raise ValueError("not a fat file")
    result = []
    for i in range(count):
        cpu, _, offset, size, align = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        result.append((CPU_NAMES.get(cpu & 0xFFFFFFFF, hex(cpu)), offset, size, align))
    return result


def slices(data):
    """{architecture name: bytes of its image} of a fat or thin file."""
    (magic,) = struct.unpack_from(">I", data, 0)
    if magic == FAT_MAGIC:
        (count,) = struct.unpack_from(">I", data, 4)
        result = {}
        for i in range(count):
            cpu, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
            result[CPU_NAMES.get(cpu & 0xFFFFFFFF, hex(cpu))] = data[offset:offset + size]
        return result
    image = Image(data)
    return {image.arch: data}


class Image:
    """One 64-bit Mach-O image."""

    def __init__(self, data):
        self.data = data
        magic, cpu, _, self.filetype, ncmds, _, self.flags, _ = struct.unpack_from(
            "<IiiIIIII", data, 0)
        if magic != MH_MAGIC_64:
            raise ValueError("not a 64-bit Mach-O image")
        self.arch = CPU_NAMES.get(cpu & 0xFFFFFFFF, hex(cpu))
        self.commands = []  # (cmd, offset of the command)
        pos = 32
        for _ in range(ncmds):
            cmd, size = struct.unpack_from("<II", data, pos)
            self.commands.append((cmd, pos))
            pos += size

    def command(self, cmd):
        found = [pos for c, pos in self.commands if c == cmd]
        return found[0] if found else None

    def flag_names(self):
        """The header's flags by name (unnamed ones in hex)."""
        return {FLAGS.get(1 << b, hex(1 << b)) for b in range(32) if self.flags & (1 << b)}

    def linked_libraries(self):
        """Install names of the libraries the image loads, in order."""
        names = []
        for cmd, pos in self.commands:
            if cmd in DYLIB_COMMANDS:
                (offset,) = struct.unpack_from("<I", self.data, pos + 8)
                end = self.data.index(b"\0", pos + offset)
                names.append(self.data[pos + offset:end].decode())
        return names

    def minimum_macos(self):
        """The lowest macOS the image says it runs on, as a tuple."""
        pos = self.command(LC_BUILD_VERSION)
        if pos is not None:
            platform, minos = struct.unpack_from("<II", self.data, pos + 8)
            if platform != PLATFORM_MACOS:
                raise ValueError("built for platform %d, not macOS" % platform)
            return version(minos)
        pos = self.command(LC_VERSION_MIN_MACOSX)
        if pos is None:
            raise ValueError("no minimum macOS version")
        return version(struct.unpack_from("<I", self.data, pos + 8)[0])

    def symbols(self):
        """(name, n_type, n_sect, n_desc) of every entry of the symbol table."""
        pos = self.command(LC_SYMTAB)
        if pos is None:
            return []
        symoff, nsyms, stroff, _ = struct.unpack_from("<IIII", self.data, pos + 8)
        result = []
        for i in range(nsyms):
            strx, n_type, n_sect, n_desc, _ = struct.unpack_from("<IBBHQ", self.data,
                                                                 symoff + 16 * i)
            end = self.data.index(b"\0", stroff + strx)
            result.append((self.data[stroff + strx:end].decode(), n_type, n_sect, n_desc))
        return result

    def undefined_symbols(self):
        """{name: library ordinal} of the symbols the image takes from elsewhere."""
        return {name: (desc >> 8) & 0xFF for name, n_type, _, desc in self.symbols()
                if not n_type & N_STAB and n_type & N_TYPE == N_UNDF and n_type & N_EXT}

    def local_symbols(self):
        return [name for name, n_type, _, _ in self.symbols()
                if not n_type & N_STAB and not n_type & N_EXT]

    def debug_symbols(self):
        return [name for name, n_type, _, _ in self.symbols() if n_type & N_STAB]

    def section_names(self):
        """(segment, section) of every section."""
        names = []
        for cmd, pos in self.commands:
            if cmd == 0x19:  # LC_SEGMENT_64
                (nsects,) = struct.unpack_from("<I", self.data, pos + 64)
                for i in range(nsects):
                    s = pos + 72 + 80 * i
                    sect = self.data[s:s + 16].rstrip(b"\0").decode()
                    seg = self.data[s + 16:s + 32].rstrip(b"\0").decode()
                    names.append((seg, sect))
        return names

    def section(self, segment, name):
        """(address, contents) of a section, or None."""
        for cmd, pos in self.commands:
            if cmd == 0x19:  # LC_SEGMENT_64
                (nsects,) = struct.unpack_from("<I", self.data, pos + 64)
                for i in range(nsects):
                    s = pos + 72 + 80 * i
                    if (self.data[s + 16:s + 32].rstrip(b"\0").decode() == segment
                            and self.data[s:s + 16].rstrip(b"\0").decode() == name):
                        addr, size, offset = struct.unpack_from("<QQI", self.data, s + 32)
                        return addr, self.data[offset:offset + size]
        return None

    def compact_unwind(self):
        """[(function address, encoding)] of the compact unwind table
        (__unwind_info), which the unwinder of macOS reads first."""
        found = self.section("__TEXT", "__unwind_info")
        if found is None:
            return []
        _, info = found
        _, common_off, common_count, _, _, index_off, index_count = struct.unpack_from(
            "<7I", info, 0)
        common = struct.unpack_from("<%dI" % common_count, info, common_off)
        entries = []
        for i in range(index_count - 1):  # the last index entry only ends the range
            first, page_off, _ = struct.unpack_from("<3I", info, index_off + 12 * i)
            if page_off == 0:
                continue
            (kind,) = struct.unpack_from("<I", info, page_off)
            if kind == 2:  # regular page: (function, encoding) pairs
                entry_off, count = struct.unpack_from("<HH", info, page_off + 4)
                for k in range(count):
                    entries.append(struct.unpack_from("<II", info, page_off + entry_off + 8 * k))
            elif kind == 3:  # compressed page: deltas and indices of encodings
                entry_off, count, enc_off, enc_count = struct.unpack_from("<4H", info, page_off + 4)
                local = struct.unpack_from("<%dI" % enc_count, info, page_off + enc_off)
                for k in range(count):
                    (word,) = struct.unpack_from("<I", info, page_off + entry_off + 4 * k)
                    index = word >> 24
                    encoding = common[index] if index < common_count else local[index - common_count]
                    entries.append((first + (word & 0xFFFFFF), encoding))
            else:
                raise ValueError("unknown unwind page kind %d" % kind)
        return entries

    def dwarf_unwind_mode(self):
        """The compact encoding's mode that sends the unwinder to __eh_frame."""
        return {"x86_64": 0x04000000, "arm64": 0x03000000}[self.arch]

    def eh_frame_entry(self, offset):
        """(start, end) of the code that the FDE at OFFSET in __eh_frame
        describes; ValueError if no FDE starts there."""
        found = self.section("__TEXT", "__eh_frame")
        if found is None:
            raise ValueError("no __eh_frame")
        base, eh = found
        length, cie_pointer = struct.unpack_from("<II", eh, offset)
        if length in (0, 0xFFFFFFFF) or cie_pointer == 0:
            raise ValueError("no FDE at __eh_frame+0x%x" % offset)
        cie = offset + 4 - cie_pointer
        if struct.unpack_from("<I", eh, cie + 4)[0] != 0:
            raise ValueError("FDE at 0x%x names no CIE" % offset)
        pos = cie + 9  # length, id, version
        end = eh.index(b"\0", pos)
        augmentation = eh[pos:end].decode()
        pos = end + 1
        _, pos = uleb(eh, pos)  # code alignment
        _, pos = sleb(eh, pos)  # data alignment
        _, pos = uleb(eh, pos)  # return address register
        encoding = 0  # absolute 8-byte pointers unless 'R' says otherwise
        if augmentation.startswith("z"):
            _, pos = uleb(eh, pos)
            for c in augmentation[1:]:
                if c == "R":
                    encoding = eh[pos]
                    pos += 1
                elif c == "L":
                    pos += 1
                elif c == "P":
                    personality_encoding = eh[pos]
                    pos += 1 + {0x0: 8, 0x3: 4, 0xB: 4, 0x4: 8, 0xC: 8}[personality_encoding & 0xF]
        fmt = {0x0: "<Q", 0x3: "<I", 0xB: "<i", 0x4: "<Q", 0xC: "<q"}[encoding & 0xF]
        field = offset + 8
        (start,) = struct.unpack_from(fmt, eh, field)
        (size,) = struct.unpack_from(fmt, eh, field + struct.calcsize(fmt))
        if encoding & 0x70 == 0x10:  # relative to the field itself
            start += base + field
        elif encoding & 0x70 != 0:
            raise ValueError("FDE pointer encoding 0x%x not read here" % encoding)
        return start & 0xFFFFFFFFFFFFFFFF, (start + size) & 0xFFFFFFFFFFFFFFFF

    def _dyld_info(self):
        pos = self.command(LC_DYLD_INFO_ONLY) or self.command(LC_DYLD_INFO)
        if pos is None:
            return None
        return struct.unpack_from("<10I", self.data, pos + 8)

    def bindings(self):
        """{name: dylib ordinal} of every binding in the binding, weak and
        lazy opcode streams (ordinal -2: looked up in the flat namespace)."""
        info = self._dyld_info()
        if info is None:
            if self.command(LC_DYLD_CHAINED_FIXUPS) is not None:
                raise ValueError("chained fixups: not read here")
            return {}
        _, _, bind_off, bind_size, weak_off, weak_size, lazy_off, lazy_size, _, _ = info
        result = {}
        for off, size in ((bind_off, bind_size), (weak_off, weak_size), (lazy_off, lazy_size)):
            result.update(self._bind_stream(self.data[off:off + size]))
        return result

    def weak_bindings(self):
        info = self._dyld_info()
        return self._bind_stream(self.data[info[4]:info[4] + info[5]]) if info else {}

    @staticmethod
    def _bind_stream(data):
        """{symbol: ordinal} of one opcode stream (the binding's own fields
        are skipped: only which symbol comes from which library)."""
        result = {}
        ordinal = 0
        name = None
        pos = 0
        while pos < len(data):
            byte = data[pos]
            pos += 1
            op, imm = byte & BIND_OPCODE_MASK, byte & BIND_IMMEDIATE_MASK
            if op == 0x10:  # SET_DYLIB_ORDINAL_IMM
                ordinal = imm
            elif op == 0x20:  # SET_DYLIB_ORDINAL_ULEB
                ordinal, pos = uleb(data, pos)
            elif op == 0x30:  # SET_DYLIB_SPECIAL_IMM
                ordinal = imm - 16 if imm else 0
            elif op == 0x40:  # SET_SYMBOL_TRAILING_FLAGS_IMM
                end = data.index(b"\0", pos)
                name = data[pos:end].decode()
                pos = end + 1
            elif op == 0x50:  # SET_TYPE_IMM
                pass
            elif op == 0x60:  # SET_ADDEND_SLEB
                _, pos = sleb(data, pos)
            elif op == 0x70:  # SET_SEGMENT_AND_OFFSET_ULEB
                _, pos = uleb(data, pos)
            elif op == 0x80:  # ADD_ADDR_ULEB
                _, pos = uleb(data, pos)
            elif op in (0x90, 0xB0):  # DO_BIND, DO_BIND_ADD_ADDR_IMM_SCALED
                result[name] = ordinal
            elif op == 0xA0:  # DO_BIND_ADD_ADDR_ULEB
                _, pos = uleb(data, pos)
                result[name] = ordinal
            elif op == 0xC0:  # DO_BIND_ULEB_TIMES_SKIPPING_ULEB
                _, pos = uleb(data, pos)
                _, pos = uleb(data, pos)
                result[name] = ordinal
            elif op == 0x00:  # DONE (lazy streams hold one per entry)
                pass
            else:
                raise ValueError("unknown binding opcode 0x%02x" % byte)
        return result

    def exports(self):
        """{name: flags} of the export trie, which dlsym() and every other
        image's binding look names up in."""
        pos = self.command(LC_DYLD_EXPORTS_TRIE)
        if pos is not None:
            off, size = struct.unpack_from("<II", self.data, pos + 8)
        else:
            info = self._dyld_info()
            if info is None:
                return {}
            off, size = info[8], info[9]
        trie = self.data[off:off + size]
        result = {}

        def walk(node, prefix):
            size, pos = uleb(trie, node)
            if size:
                flags, _ = uleb(trie, pos)
                result[prefix] = flags
            pos += size
            children = trie[pos]
            pos += 1
            for _ in range(children):
                end = trie.index(b"\0", pos)
                edge = trie[pos:end].decode()
                child, pos = uleb(trie, end + 1)
                walk(child, prefix + edge)

        if trie:
            walk(0, "")
        return result

    def code_signature(self):
        """Checks the embedded signature as the kernel does for each page it
        maps: every page hash of the code directory against the image.
        Returns (identifier, flags) of the code directory; raises
        ValueError if there is none or a hash does not match."""
        pos = self.command(LC_CODE_SIGNATURE)
        if pos is None:
            raise ValueError("no LC_CODE_SIGNATURE")
        dataoff, datasize = struct.unpack_from("<II", self.data, pos + 8)
        blob = self.data[dataoff:dataoff + datasize]
        magic, _, count = struct.unpack_from(">III", blob, 0)
        if magic != 0xFADE0CC0:  # CSMAGIC_EMBEDDED_SIGNATURE
            raise ValueError("no embedded signature super blob")
        for i in range(count):
            slot, offset = struct.unpack_from(">II", blob, 12 + 8 * i)
            if slot != 0:  # CSSLOT_CODEDIRECTORY
                continue
            cd = blob[offset:]
            (cd_magic, _, _, cs_flags, hash_offset, ident_offset, _, n_code, code_limit,
             hash_size, hash_type, _, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", cd, 0)
            if cd_magic != 0xFADE0C02:
                raise ValueError("bad code directory magic")
            algorithm = {1: hashlib.sha1, 2: hashlib.sha256}.get(hash_type)
            if algorithm is None:
                raise ValueError("unknown hash type %d" % hash_type)
            if code_limit != dataoff:
                raise ValueError("the signature covers %d bytes, the code ends at %d"
                                 % (code_limit, dataoff))
            page = 1 << page_shift
            if n_code != (code_limit + page - 1) // page:
                raise ValueError("%d page hashes for %d bytes" % (n_code, code_limit))
            for p in range(n_code):
                chunk = self.data[p * page:min((p + 1) * page, code_limit)]
                want = cd[hash_offset + p * hash_size:hash_offset + (p + 1) * hash_size]
                if algorithm(chunk).digest()[:hash_size] != want:
                    raise ValueError("page %d does not match its hash" % p)
            end = cd.index(b"\0", ident_offset)
            return cd[ident_offset:end].decode(), cs_flags
        raise ValueError("no code directory")
