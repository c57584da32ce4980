#!/usr/bin/env python3
"""Reads the headers of a PE image and prints them as "name value" lines, one fact a line, so
that the product checks test the header's own fields rather than a tool's wording.

    pe_header.py <image>

Prints, in this order:
    machine 0x014c                    (IMAGE_FILE_HEADER.Machine)
    characteristics 0x0102            (IMAGE_FILE_HEADER.Characteristics)
    magic 0x010b                      (IMAGE_OPTIONAL_HEADER.Magic: 0x10b PE32, 0x20b PE32+)
    subsystem 2                       (2 Windows GUI, 3 console)
    dll_characteristics 0x0140
    file_alignment 512
    section_alignment 4096
    directory <index> <rva> <size>    (each of the data directories)
    section <name> <file offset> <raw size> <characteristics>
Exits with 1 and a message when the file is no PE image."""
import struct
import sys


def read_headers(data):
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature at 0x%x" % pe)
    machine, sections, _, _, _, optional_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x10B:
        directories_at, image_base_size = optional + 96, 4
    elif magic == 0x20B:
        directories_at, image_base_size = optional + 112, 8
    else:
        raise ValueError("unknown optional header magic 0x%x" % magic)
    section_alignment, file_alignment = struct.unpack_from("<II", data, optional + 24 + image_base_size + 4)
    subsystem, dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
    directory_count = struct.unpack_from("<I", data, directories_at - 4)[0]
    facts = [
        "machine 0x%04x" % machine,
        "characteristics 0x%04x" % characteristics,
        "magic 0x%04x" % magic,
        "subsystem %d" % subsystem,
        "dll_characteristics 0x%04x" % dll_characteristics,
        "file_alignment %d" % file_alignment,
        "section_alignment %d" % section_alignment,
    ]
    for index in range(min(directory_count, 16)):
        rva, size = struct.unpack_from("<II", data, directories_at + 8 * index)
        facts.append("directory %d 0x%08x %d" % (index, rva, size))
    table = optional + optional_size
    for index in range(sections):
        entry = table + 40 * index
        name = data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        raw_size, raw_offset = struct.unpack_from("<II", data, entry + 16)
        flags = struct.unpack_from("<I", data, entry + 36)[0]
        facts.append("section %s 0x%08x %d 0x%08x" % (name, raw_offset, raw_size, flags))
    return facts


def main():
    try:
        with open(sys.argv[1], "rb") as image:
            facts = read_headers(image.read())
    except (OSError, ValueError, struct.error) as error:
        print("%s: not a PE image: %s" % (sys.argv[1], error), file=sys.stderr)
        return 1
    print("\n".join(facts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
