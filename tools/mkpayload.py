#!/usr/bin/env python3
"""Host-side writer of setup payloads and language files (Python 3 standard library only).

Commands
  mkpayload.py payload DESC.json --out OUT [--stub setup.exe]
      Writes the setup payload described by DESC.json. With --stub, OUT is a copy of the stub
      (cut at its image end, so an older payload is replaced) followed by the payload; without it,
      OUT holds the payload bytes alone.
  mkpayload.py lang DESC.json --out OUT [--zim zim.lib]
      Writes a language file. With --zim, OUT is a copy of the library cut at its image end
      followed by the language file (what the engine reads as "lang.loc").
  mkpayload.py image-end FILE
      Prints the file offset of the image end of a PE file (the payload starts there).

Payload description (JSON object; every key optional)
  "encoding":         8-bit code page of the texts, default "cp1252"
  "script":           list of lines, each an object:
                        "command"  command name (default "Comment")
                        "params"   list of parameter texts (a lone "$" is written as $WILD_DOLLAR$)
                        "disabled" true for a disabled line (flag "C")
                        "flag"     the flag text itself, instead of "disabled"
                        "media"    media folder of the line (default "")
                        "key"      parameter key (default: a GUID made from the line index)
                        "source"   source reference (default "script.qs*<line number from 1>")
  "extra_flags":      flag entries appended after those of the lines
  "persisted":        object {NAME: VALUE}: "Set Variable" lines marking NAME to keep in the
                      state file, placed before the script's own lines
  "product_code", "title", "publisher", "contact", "help_link", "url_update_info", "comments",
  "version", "revision_code", "default_language": single-line texts
  "plugins":          list of plug-in command names
  "media_secrets":    flat list (media name, secret, ...); the secrets are written scrambled
                      (scramble_secret), as the engine reads them
  "cache_mode":       integer (32-bit)
  "components":       the component sizes: flat list (name, size, ...) written as it is, or an
                      object {NAME: SIZE} (sizes 64-bit signed integers) written after the
                      reserved component's pair; default ["QORV-PREDEF-COMPONENT", "0"]
  "media_files":      flat list of triples (media name, file, target folder)
  "ask_language":     true writes "TRUE", false "FALSE"; a string is written as it is
  "command_headers":  flat list (8-digit hex header, line index, ...)
  "constants":        object {NAME: VALUE} or flat list (NAME, VALUE, ...)
  "media_code_page":  integer (64-bit); "native_total": integer (64-bit)
  "install_files":    flat list (header, "NEWHEADER", media file, target subfolder, ...)
  "trailer":          text appended after the last item as it is (for tests of odd payloads)

Language description (JSON object)
  "encoding": as above
  "blocks": list of objects, the first without a header:
      "header"   English language name of the block ("French"); omitted for the first block
      "lines"    object {"line number 1..126": text}; lines not given are empty
      "cut"      write only this many lines of the block (a block cut short)
  "trailer": text appended at the end as it is

Every text is one line: a CR or LF inside one is refused, and so is a lone "$" in any list other
than the parameter list (it would end the list).
"""

import argparse
import json
import struct
import sys
import uuid

NL = "\r\n"


class DescriptionError(Exception):
    pass


def image_end(data):
    """Largest PointerToRawData + SizeOfRawData of the section table (found through the optional
    header's own size), the same walk the engine makes over its loaded image."""
    if len(data) < 64 or data[:2] != b"MZ":
        raise DescriptionError("not a PE file")
    pe = struct.unpack_from("<I", data, 60)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise DescriptionError("no PE signature")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + opt_size
    end = 0
    for i in range(sections):
        size, ptr = struct.unpack_from("<II", data, table + 40 * i + 16)
        end = max(end, ptr + size)
    return end


def _line(text, what):
    text = "" if text is None else str(text)
    if "\r" in text or "\n" in text:
        raise DescriptionError("%s holds a line break: %r" % (what, text))
    return text


def scramble_secret(secret):
    """The stored form of a media secret: per byte, XOR with a mask that moves with the position,
    as two upper-case hex digits. The engine's DescrambleMediaSecret undoes it."""
    data = secret.encode("cp1252") if isinstance(secret, str) else bytes(secret)
    return "".join("%02X" % (b ^ ((0xA7 + 0x3D * i) & 0xFF)) for i, b in enumerate(data))


def scramble_secrets(pairs):
    if pairs is None:
        return None
    return [scramble_secret(v) if i % 2 else v for i, v in enumerate(pairs)]


def _list(items, what, dollar_markers=False):
    out = []
    for item in items or []:
        item = _line(item, what)
        if item == "$":
            if not dollar_markers:
                raise DescriptionError("%s holds a lone '$', which would end the list" % what)
            item = "$WILD_DOLLAR$"
        out.append(item)
    out.append("$")
    return out


def _pairs(value):
    if isinstance(value, dict):
        flat = []
        for k, v in value.items():
            flat += [k, v]
        return flat
    return list(value or [])


def _number(value, bits, what):
    value = int(value or 0)
    lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    if bits == 64:
        hi = (1 << 64) - 1  # an unsigned 64-bit value still reads (only its low bits are used)
    if not lo <= value <= hi:
        raise DescriptionError("%s out of range: %d" % (what, value))
    return str(value)


RESERVED_COMPONENT = "QORV-PREDEF-COMPONENT"


def component_sizes(value):
    """The payload's size list: a flat list as it is; an object of names and byte sizes after the
    reserved component, which an object may give a size of its own."""
    if value is None:
        return [RESERVED_COMPONENT, "0"]
    if not isinstance(value, dict):
        return list(value)
    sizes = dict(value)
    out = [RESERVED_COMPONENT, _size(sizes.pop(RESERVED_COMPONENT, 0), RESERVED_COMPONENT)]
    for name, size in sizes.items():
        if name == "":
            raise DescriptionError("a component without a name")
        out += [name, _size(size, name)]
    return out


def _size(value, name):
    """A component size: the engine reads it as a signed 64-bit integer."""
    value = int(value)
    if not -(1 << 63) <= value < 1 << 63:
        raise DescriptionError("size of component %r out of range: %d" % (name, value))
    return str(value)


def line_key(index):
    return "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_OID, "line-%d" % index)).upper()


PERSIST_MARKER = "$QORV$QORV$"


def persisted_lines(persisted):
    """"Set Variable" lines that set each NAME and mark it to keep in the state file."""
    return [{"command": "Set Variable", "params": [_line(name, "persisted name") + PERSIST_MARKER + "TRUE",
                                                   _line(value, "persisted value")]}
            for name, value in (persisted or {}).items()]


def payload_lines(desc):
    script = persisted_lines(desc.get("persisted")) + list(desc.get("script", []))
    commands, keys, params, flags, media, refs = [], [], [], [], [], []
    for i, line in enumerate(script):
        key = line.get("key") or line_key(i)
        commands.append(line.get("command", "Comment"))
        keys.append(key)
        params.append(key)
        params.extend(line.get("params", []))
        flag = line.get("flag", "C" if line.get("disabled") else "")
        flags.append(flag)
        media.append(line.get("media", ""))
        refs.append(line.get("source", "script.qs*%d" % (i + 1)))
    flags.extend(desc.get("extra_flags", []))
    ask = desc.get("ask_language", False)
    if isinstance(ask, bool):
        ask = "TRUE" if ask else "FALSE"
    out = []
    out += _list(commands, "command")
    out += _list(keys, "key")
    out += _list(params, "parameter", dollar_markers=True)
    out += _list(flags, "flag")
    out.append(_line(desc.get("product_code", "{00000000-0000-0000-0000-000000000001}"), "product_code"))
    out.append(_line(desc.get("title", "Demo Product"), "title"))
    out += _list(desc.get("plugins"), "plugins")
    for k in ("publisher", "contact", "help_link", "url_update_info", "comments", "version"):
        out.append(_line(desc.get(k, ""), k))
    out += _list(scramble_secrets(desc.get("media_secrets")), "media_secrets")
    out += _list(media, "media")
    out.append(_number(desc.get("cache_mode", 0), 32, "cache_mode"))
    out += _list(component_sizes(desc.get("components")), "components")
    out.append(_line(desc.get("revision_code", "{00000000-0000-0000-0000-000000000002}"), "revision_code"))
    out += _list(desc.get("media_files"), "media_files")
    out.append(_line(ask, "ask_language"))
    out.append(_line(desc.get("default_language", "English"), "default_language"))
    out += _list(desc.get("command_headers"), "command_headers")
    out += _list(_pairs(desc.get("constants")), "constants")
    out.append(_number(desc.get("media_code_page", 0), 64, "media_code_page"))
    out += _list(refs, "source")
    out.append(_number(desc.get("native_total", 0), 64, "native_total"))
    out += _list(desc.get("install_files"), "install_files")
    return out


def build_payload(desc):
    enc = desc.get("encoding", "cp1252")
    text = "".join(l + NL for l in payload_lines(desc)) + desc.get("trailer", "")
    return text.encode(enc)


def build_lang(desc):
    enc = desc.get("encoding", "cp1252")
    out = []
    for i, block in enumerate(desc.get("blocks", [])):
        if i > 0:
            out.append(_line(block.get("header", ""), "header") + NL)
        elif "header" in block:
            raise DescriptionError("the first block has no header")
        lines = {int(k): v for k, v in block.get("lines", {}).items()}
        if any(not 1 <= n <= 126 for n in lines):
            raise DescriptionError("language lines are numbered 1 to 126")
        count = int(block.get("cut", 126))
        for n in range(1, count + 1):
            out.append(_line(lines.get(n, ""), "line %d" % n) + NL)
    return ("".join(out) + desc.get("trailer", "")).encode(enc)


def with_host(path, appended):
    data = open(path, "rb").read()
    return data[:image_end(data)] + appended


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("payload")
    p.add_argument("desc")
    p.add_argument("--out", required=True)
    p.add_argument("--stub")
    l = sub.add_parser("lang")
    l.add_argument("desc")
    l.add_argument("--out", required=True)
    l.add_argument("--zim")
    e = sub.add_parser("image-end")
    e.add_argument("file")
    a = ap.parse_args(argv)
    try:
        if a.cmd == "image-end":
            print(image_end(open(a.file, "rb").read()))
            return 0
        desc = json.load(open(a.desc, encoding="utf-8"))
        if a.cmd == "payload":
            data = build_payload(desc)
            if a.stub:
                data = with_host(a.stub, data)
        else:
            data = build_lang(desc)
            if a.zim:
                data = with_host(a.zim, data)
    except (DescriptionError, UnicodeEncodeError, ValueError, OSError) as exc:
        print("mkpayload: %s" % exc, file=sys.stderr)
        return 2
    with open(a.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
