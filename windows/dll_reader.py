#!/usr/bin/env python3
"""Reads the export table and the resources of a built Orvelle.dlu back from the file and checks
them against what the host and the library's users rely on.

    dll_reader.py FILE [--machine i386|amd64]

Prints one line per check ("PASS ..." or "FAIL ...") and exits nonzero when any check fails.
The reader is a small PE parser of its own (headers, export directory, .rsrc tree, string
blocks, dialog templates, version record), so that it does not trust the tools that wrote the
file to read it back.
"""

import argparse
import struct
import sys

RT_DIALOG = 5
RT_STRING = 6
RT_VERSION = 16
LANG_EN_US = 0x0409
CODE_PAGE_UNICODE = 1200

WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_GROUP = 0x00020000
WS_TABSTOP = 0x00010000
DS_SETFONT = 0x00000040
SS_LEFT = 0x00000000
BS_GROUPBOX = 0x00000007
BUTTON_ATOM = 0x0080
STATIC_ATOM = 0x0082
NO_ID = -1

MACHINES = {"i386": 0x014C, "amd64": 0x8664}

EXPECTED_EXPORTS = [(1, "LibDescription"), (2, "LibNumberClasses"), (3, "LibClassDesc"),
                    (4, "LibVersion")]

PLATFORM_CALLS = [("kernel32.dll", "OutputDebugStringA"), ("user32.dll", "MessageBoxA"),
                  ("comdlg32.dll", "GetSaveFileNameA"), ("user32.dll", "LoadStringA"),
                  ("user32.dll", "GetDlgItem"), ("comctl32.dll", "InitCommonControls"),
                  ("user32.dll", "IsCharAlphaA"), ("kernel32.dll", "MoveFileExA")]

EXPECTED_STRINGS = {1: "Veskaro Export Tools", 2: "Veskaro", 3: "Orvelle", 4: "Parameters"}

CUSTOM_CONTROL = WS_CHILD | WS_VISIBLE
LABEL = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
GROUP_BOX = WS_CHILD | WS_VISIBLE | BS_GROUPBOX

# id, window class (text, or the atom of a predefined class), text, x, y, cx, cy, style
EXPECTED_CONTROLS = [
    (1490, "CustEdit", "", 56, 56, 29, 10, CUSTOM_CONTROL | WS_TABSTOP),
    (1496, "SpinnerControl", "", 88, 56, 6, 10, CUSTOM_CONTROL),
    (1491, "CustEdit", "", 56, 90, 29, 10, CUSTOM_CONTROL | WS_TABSTOP),
    (1497, "SpinnerControl", "", 88, 90, 6, 10, CUSTOM_CONTROL),
    (1492, "CustEdit", "", 56, 73, 29, 10, CUSTOM_CONTROL | WS_TABSTOP),
    (1498, "SpinnerControl", "", 88, 73, 6, 10, CUSTOM_CONTROL),
    (NO_ID, STATIC_ATOM, "Start Frame", 15, 58, 40, 8, LABEL),
    (NO_ID, STATIC_ATOM, "End Frame", 17, 75, 40, 8, LABEL),
    (NO_ID, STATIC_ATOM, "Nth Frames", 17, 91, 40, 8, LABEL),
    (NO_ID, BUTTON_ATOM, "Vue File Export", 7, 50, 93, 85, GROUP_BOX),
    (NO_ID, BUTTON_ATOM, "Quillane Export", 7, 7, 93, 36, GROUP_BOX),
    (1003, "CustButton", "Export VUE", 16, 110, 72, 14, CUSTOM_CONTROL | WS_TABSTOP),
    (1004, "CustButton", "Export QLN", 16, 21, 72, 14, CUSTOM_CONTROL | WS_TABSTOP),
]

EXPECTED_VERSION_STRINGS = {
    "FileDescription": "Veskaro Export Tools",
    "FileVersion": "3.0.0.0",
    "ProductVersion": "3.0.0.0",
    "InternalName": "Orvelle",
    "OriginalFilename": "Orvelle.dlu",
    "ProductName": "3D Studio MAX",
    "Comments": "TECH: ",
}
VERSION_3000 = (0x00030000, 0x00000000)  # 3.0.0.0 as the most and least significant words


class FormatError(Exception):
    pass


class Report:
    def __init__(self):
        self.failed = 0

    def check(self, ok, what, detail=""):
        if not ok:
            self.failed += 1
        suffix = f" ({detail})" if detail and not ok else ""
        print(f"{'PASS' if ok else 'FAIL'} {what}{suffix}")
        return ok

    def info(self, text):
        print(f"INFO {text}")


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise FormatError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise FormatError("no PE signature")
        (self.machine, section_count, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.optional = optional
        magic = self.u16(optional)
        if magic == 0x10B:
            directories, count_at = optional + 96, optional + 92
        elif magic == 0x20B:
            directories, count_at = optional + 112, optional + 108
        else:
            raise FormatError(f"unknown optional header magic {magic:#x}")
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(self.u32(count_at))]
        self.sections = []
        first = optional + optional_size
        for i in range(section_count):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data,
                                                                     first + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("ascii", "replace"), vaddr,
                                  max(vsize, rawsize), rawptr, rawsize))

    def u16(self, off):
        return struct.unpack_from("<H", self.data, off)[0]

    def u32(self, off):
        return struct.unpack_from("<I", self.data, off)[0]

    def offset(self, rva):
        for _, vaddr, size, rawptr, rawsize in self.sections:
            if vaddr <= rva < vaddr + size:
                if rva - vaddr >= rawsize:
                    raise FormatError(f"RVA {rva:#x} lies in uninitialised data")
                return rawptr + rva - vaddr
        raise FormatError(f"RVA {rva:#x} is in no section")

    def ascii_at(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii", "replace")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def exports(self):
        """Answers (the module name, [(ordinal, name or None)] in ordinal order)."""
        rva, size = self.directory(0)
        if rva == 0 or size == 0:
            return None, []
        off = self.offset(rva)
        (_, _, _, _, name_rva, base, function_count, name_count, functions, names,
         ordinals) = struct.unpack_from("<IIHHIIIIIII", self.data, off)
        by_index = {}
        for i in range(name_count):
            index = self.u16(self.offset(ordinals) + 2 * i)
            by_index[index] = self.ascii_at(self.u32(self.offset(names) + 4 * i))
        result = []
        for index in range(function_count):
            if self.u32(self.offset(functions) + 4 * index) != 0:
                result.append((base + index, by_index.get(index)))
        return self.ascii_at(name_rva), result

    def imports(self):
        """Answers {module name in lower case: set of the names imported from it}; imports by
        ordinal appear as "#n"."""
        rva, size = self.directory(1)
        if rva == 0 or size == 0:
            return {}
        wide = self.u16(self.optional) == 0x20B
        entry_size, ordinal_flag = (8, 1 << 63) if wide else (4, 1 << 31)
        result = {}
        off = self.offset(rva)
        while True:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", self.data, off)
            if lookup == 0 and name_rva == 0 and thunks == 0:
                return result
            names = result.setdefault(self.ascii_at(name_rva).lower(), set())
            at = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<Q" if wide else "<I", self.data, at)[0]
                if value == 0:
                    break
                if value & ordinal_flag:
                    names.add(f"#{value & 0xFFFF}")
                else:
                    names.add(self.ascii_at((value & 0x7FFFFFFF) + 2))
                at += entry_size
            off += 20

    def resources(self):
        """Answers every resource as (type, name, language, code page, bytes); names and types
        are integers or strings."""
        rva, size = self.directory(2)
        if rva == 0 or size == 0:
            return []
        root = self.offset(rva)
        result = []

        def entries(table):
            named, numbered = struct.unpack_from("<HH", self.data, table + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, table + 16 + 8 * i)
                if name & 0x80000000:
                    at = root + (name & 0x7FFFFFFF)
                    length = self.u16(at)
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                else:
                    key = name
                yield key, target

        for rtype, type_target in entries(root):
            if not type_target & 0x80000000:
                raise FormatError("resource type entry without a name level")
            for rname, name_target in entries(root + (type_target & 0x7FFFFFFF)):
                if not name_target & 0x80000000:
                    raise FormatError("resource name entry without a language level")
                for lang, leaf in entries(root + (name_target & 0x7FFFFFFF)):
                    if leaf & 0x80000000:
                        raise FormatError("resource language entry is a directory")
                    data_rva, data_size, code_page, _ = struct.unpack_from(
                        "<IIII", self.data, root + leaf)
                    start = self.offset(data_rva)
                    result.append((rtype, rname, lang, code_page,
                                   self.data[start:start + data_size]))
        return result


class Cursor:
    """Reads little-endian fields of a resource's bytes in order."""

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self, boundary=4):
        self.pos = (self.pos + boundary - 1) // boundary * boundary

    def text(self):
        end = self.pos
        while self.data[end:end + 2] != b"\0\0":
            end += 2
            if end >= len(self.data):
                raise FormatError("unterminated text")
        value = self.data[self.pos:end].decode("utf-16-le")
        self.pos = end + 2
        return value

    def text_or_ordinal(self):
        first = struct.unpack_from("<H", self.data, self.pos)[0]
        if first == 0xFFFF:
            self.pos += 2
            return self.take("H")
        if first == 0:
            self.pos += 2
            return ""
        return self.text()


def parse_string_block(block_id, data):
    cur = Cursor(data)
    strings = {}
    for i in range(16):
        length = cur.take("H")
        if length:
            strings[(block_id - 1) * 16 + i] = data[cur.pos:cur.pos + 2 * length].decode(
                "utf-16-le")
        cur.pos += 2 * length
    return strings


PREDEFINED_CLASSES = {"button": BUTTON_ATOM, "static": STATIC_ATOM}


def predefined_class(window_class):
    """A predefined class named in the template ("Static") is the same class as its atom: the
    dialog manager creates both alike."""
    if isinstance(window_class, str):
        return PREDEFINED_CLASSES.get(window_class.lower(), window_class)
    return window_class


def parse_dialog(data):
    """Answers a dict of the template's fields, both for DIALOG and DIALOGEX templates."""
    cur = Cursor(data)
    version, signature = struct.unpack_from("<HH", data, 0)
    extended = version == 1 and signature == 0xFFFF
    if extended:
        cur.pos = 4
        _, _, style, count, x, y, cx, cy = cur.take("IIIHhhhh")
    else:
        style, _, count, x, y, cx, cy = cur.take("IIHhhhh")
    dialog = {"extended": extended, "style": style, "x": x, "y": y, "cx": cx, "cy": cy,
              "menu": cur.text_or_ordinal(), "class": cur.text_or_ordinal(),
              "caption": cur.text(), "font": None, "controls": []}
    if style & DS_SETFONT:
        points = cur.take("H")
        if extended:
            cur.take("HBB")
        dialog["font"] = (points, cur.text())
    for _ in range(count):
        cur.align()
        if extended:
            _, _, item_style, ix, iy, icx, icy, item_id = cur.take("IIIhhhhi")
        else:
            item_style, _, ix, iy, icx, icy, item_id = cur.take("IIhhhhH")
            item_id = NO_ID if item_id == 0xFFFF else item_id
        window_class = predefined_class(cur.text_or_ordinal())
        text = cur.text_or_ordinal()
        extra = cur.take("H")
        cur.pos += extra
        dialog["controls"].append((item_id, window_class, text, ix, iy, icx, icy, item_style))
    return dialog


def parse_version_block(data, pos):
    """Answers (key, value bytes or text, children, end) of one version-record block."""
    cur = Cursor(data, pos)
    length, value_length, value_type = cur.take("HHH")
    end = pos + length
    key = cur.text()
    cur.align()
    if value_type == 1:
        # Tools disagree on whether wValueLength counts the NUL: read up to it, within the block.
        if value_length:
            stop = cur.pos
            while stop + 1 < end and data[stop:stop + 2] != b"\0\0":
                stop += 2
            value = data[cur.pos:stop].decode("utf-16-le")
            cur.pos = min(stop + 2, end)
        else:
            value = ""
    else:
        value = data[cur.pos:cur.pos + value_length]
        cur.pos += value_length
    children = []
    cur.align()
    while cur.pos < end:
        child = parse_version_block(data, cur.pos)
        children.append(child)
        cur.pos = child[3]
        cur.align()
    return key, value, children, end


def control_name(window_class):
    names = {BUTTON_ATOM: "Button", STATIC_ATOM: "Static"}
    if isinstance(window_class, int):
        return names.get(window_class, f"atom {window_class:#x}")
    return f'"{window_class}"'


def check_exports(pe, report):
    module_name, exports = pe.exports()
    report.check(module_name is not None and module_name.lower() == "orvelle.dlu",
                 "export table names the module Orvelle.dlu", f"found {module_name!r}")
    report.check(exports == EXPECTED_EXPORTS,
                 "exports are exactly LibDescription, LibNumberClasses, LibClassDesc, "
                 "LibVersion at ordinals 1 to 4", f"found {exports}")


def check_imports(pe, report):
    imports = pe.imports()
    runtime = sorted(m for m in imports if m.startswith(("libgcc", "libstdc++", "libwinpthread")))
    report.check(not runtime, "imports no mingw runtime DLL", f"imports {', '.join(runtime)}")
    report.info(f"imported modules: {', '.join(sorted(imports))}")
    # The stand-in's own versions of these calls exist only off Windows: here the system's run.
    for module, name in PLATFORM_CALLS:
        report.check(name in imports.get(module, set()), f"{name} is the system's, from {module}")


def check_strings(resources, report):
    strings = {}
    languages = set()
    for rtype, rname, lang, _, data in resources:
        if rtype == RT_STRING:
            strings.update(parse_string_block(rname, data))
            languages.add(lang)
    for number, text in EXPECTED_STRINGS.items():
        report.check(strings.get(number) == text, f'string {number} is "{text}"',
                     f"found {strings.get(number)!r}")
    extra = sorted(set(strings) - set(EXPECTED_STRINGS))
    report.check(not extra, "string table holds entries 1 to 4 only", f"also {extra}")
    report.check(languages == {LANG_EN_US}, "string table is US English",
                 f"languages {sorted(hex(x) for x in languages)}")


def check_dialog(resources, report):
    found = [(lang, data) for rtype, rname, lang, _, data in resources
             if rtype == RT_DIALOG and rname == 101]
    if not report.check(len(found) == 1, "one dialog 101", f"found {len(found)}"):
        return
    lang, data = found[0]
    report.check(lang == LANG_EN_US, "dialog 101 is US English", f"language {lang:#x}")
    dialog = parse_dialog(data)
    report.check(dialog["style"] == WS_CHILD | WS_VISIBLE | DS_SETFONT,
                 "dialog 101 style is 0x50000040", f"found {dialog['style']:#010x}")
    report.check((dialog["cx"], dialog["cy"]) == (108, 146), "dialog 101 is 108 x 146",
                 f"found {dialog['cx']} x {dialog['cy']}")
    report.check(dialog["font"] == (8, "MS Sans Serif"), 'dialog 101 font is "MS Sans Serif" 8',
                 f"found {dialog['font']}")
    controls = dialog["controls"]
    report.check(len(controls) == len(EXPECTED_CONTROLS),
                 f"dialog 101 has {len(EXPECTED_CONTROLS)} controls", f"found {len(controls)}")
    for i, expected in enumerate(EXPECTED_CONTROLS):
        item_id, window_class, text, x, y, cx, cy, style = expected
        what = (f"dialog 101 control {i + 1}: id {item_id}, {control_name(window_class)}, "
                f'"{text}", at {x},{y} size {cx}x{cy}, style {style:#010x}')
        actual = controls[i] if i < len(controls) else None
        detail = "missing"
        if actual is not None:
            a_id, a_class, a_text, ax, ay, acx, acy, a_style = actual
            detail = (f"found id {a_id}, {control_name(a_class)}, {a_text!r}, at {ax},{ay} "
                      f"size {acx}x{acy}, style {a_style:#010x}")
        report.check(actual == expected, what, detail)


def check_version(resources, report):
    found = [(lang, data) for rtype, rname, lang, _, data in resources if rtype == RT_VERSION]
    if not report.check(len(found) == 1, "one version record", f"found {len(found)}"):
        return
    lang, data = found[0]
    report.check(lang == LANG_EN_US, "version record resource is US English",
                 f"language {lang:#x}")
    key, fixed, children, _ = parse_version_block(data, 0)
    report.check(key == "VS_VERSION_INFO" and len(fixed) >= 52, "version record is readable",
                 f"key {key!r}, fixed part {len(fixed)} bytes")
    if len(fixed) < 52:
        return
    (signature, _, file_ms, file_ls, product_ms, product_ls, _, _, file_os, file_type,
     _, _, _) = struct.unpack_from("<13I", fixed)
    report.check(signature == 0xFEEF04BD, "version record has the fixed-part signature",
                 f"found {signature:#x}")
    report.check((file_ms, file_ls) == VERSION_3000, "numeric file version is 3.0.0.0",
                 f"found {file_ms >> 16}.{file_ms & 0xFFFF}.{file_ls >> 16}.{file_ls & 0xFFFF}")
    report.check((product_ms, product_ls) == VERSION_3000, "numeric product version is 3.0.0.0",
                 f"found {product_ms >> 16}.{product_ms & 0xFFFF}."
                 f"{product_ls >> 16}.{product_ls & 0xFFFF}")
    report.info(f"version record file OS {file_os:#x}, file type {file_type}")

    tables = [child for child in children if child[0] == "StringFileInfo"]
    tables = tables[0][2] if tables else []
    report.check([t[0].lower() for t in tables] == ["040904b0"],
                 "version strings are one table for US English, Unicode (040904b0)",
                 f"found {[t[0] for t in tables]}")
    strings = {k: v for t in tables for k, v, _, _ in t[2]}
    for name, text in EXPECTED_VERSION_STRINGS.items():
        report.check(strings.get(name) == text, f'version string {name} is "{text}"',
                     f"found {strings.get(name)!r}")
    others = {k: v for k, v in strings.items() if k not in EXPECTED_VERSION_STRINGS and v}
    report.check(not others, "every other version string is empty", f"found {others}")

    translations = []
    for child in children:
        if child[0] == "VarFileInfo":
            for var_key, value, _, _ in child[2]:
                if var_key == "Translation":
                    translations += [struct.unpack_from("<HH", value, i)
                                     for i in range(0, len(value) - 3, 4)]
    report.check(translations == [(LANG_EN_US, CODE_PAGE_UNICODE)],
                 "version translation is US English, Unicode", f"found {translations}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--machine", choices=sorted(MACHINES))
    args = parser.parse_args()
    report = Report()
    try:
        with open(args.file, "rb") as f:
            pe = PeFile(f.read())
        if args.machine:
            report.check(pe.machine == MACHINES[args.machine], f"machine is {args.machine}",
                         f"found {pe.machine:#x}")
        report.check(pe.characteristics & 0x2000 != 0, "file is a DLL")
        check_exports(pe, report)
        check_imports(pe, report)
        resources = pe.resources()
        check_strings(resources, report)
        check_dialog(resources, report)
        check_version(resources, report)
    except (OSError, FormatError, struct.error, ValueError, IndexError) as error:
        report.check(False, f"{args.file} is readable", str(error))
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
