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
    checksum 0x00039ecc               (IMAGE_OPTIONAL_HEADER.CheckSum)
    computed_checksum 0x00039ecc      (the file's checksum, computed here)
    file_alignment 512
    section_alignment 4096
    directory <index> <rva> <size>    (each of the data directories)
    section <name> <file offset> <raw size> <characteristics>
and, when the image has a load configuration (directory 10), the fields of
IMAGE_LOAD_CONFIG_DIRECTORY that the exception and stack checks use (addresses as virtual
addresses, 0 where the structure is too short to hold the field):
    load_config_size 92
    load_config_security_cookie 0x00437004
    load_config_se_handler_table 0x00434250
    load_config_se_handler_count 3
Exits with 1 and a message when the file is no PE image."""
import array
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
    # PE32 has BaseOfData and a 4-byte ImageBase where PE32+ has an 8-byte ImageBase: either way
    # SectionAlignment follows at offset 32.
    section_alignment, file_alignment = struct.unpack_from("<II", data, optional + 32)
    subsystem, dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
    directory_count = struct.unpack_from("<I", data, directories_at - 4)[0]
    checksum = struct.unpack_from("<I", data, optional + 64)[0]
    facts = [
        "machine 0x%04x" % machine,
        "characteristics 0x%04x" % characteristics,
        "magic 0x%04x" % magic,
        "subsystem %d" % subsystem,
        "dll_characteristics 0x%04x" % dll_characteristics,
        "checksum 0x%08x" % checksum,
        "computed_checksum 0x%08x" % computed_checksum(data, optional + 64),
        "file_alignment %d" % file_alignment,
        "section_alignment %d" % section_alignment,
    ]
    for index in range(min(directory_count, 16)):
        rva, size = struct.unpack_from("<II", data, directories_at + 8 * index)
        facts.append("directory %d 0x%08x %d" % (index, rva, size))
    table = optional + optional_size
    mapped = []
    for index in range(sections):
        entry = table + 40 * index
        name = data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
        flags = struct.unpack_from("<I", data, entry + 36)[0]
        facts.append("section %s 0x%08x %d 0x%08x" % (name, raw_offset, raw_size, flags))
        mapped.append((virtual_address, max(virtual_size, raw_size), raw_offset))
    if directory_count > 10:
        rva, size = struct.unpack_from("<II", data, directories_at + 8 * 10)
        if rva and size:
            facts += load_config(data, file_offset(mapped, rva), image_base_size)
    return facts


def computed_checksum(data, field):
    """The PE checksum: the file's 16-bit little-endian words, the checksum field left out,
    added with the carries folded back in, plus the file's length."""
    words = array.array("H", data[:len(data) & ~1])
    if sys.byteorder == "big":
        words.byteswap()
    total = sum(words) - words[field // 2] - words[field // 2 + 1]
    if len(data) & 1:
        total += data[-1]
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def file_offset(mapped, rva):
    for virtual_address, size, raw_offset in mapped:
        if virtual_address <= rva < virtual_address + size:
            return raw_offset + rva - virtual_address
    raise ValueError("load configuration at 0x%x lies in no section" % rva)


def load_config(data, at, pointer_size):
    """The structure's own size (its first field), and the three pointer-sized fields
    SecurityCookie, SEHandlerTable and SEHandlerCount, which IMAGE_LOAD_CONFIG_DIRECTORY32 puts at
    offset 60 and IMAGE_LOAD_CONFIG_DIRECTORY64 at offset 88."""
    size = struct.unpack_from("<I", data, at)[0]
    pointer = "<I" if pointer_size == 4 else "<Q"
    cookie_at = 60 if pointer_size == 4 else 88
    fields = []
    for index in range(3):
        offset = cookie_at + index * pointer_size
        value = struct.unpack_from(pointer, data, at + offset)[0] if offset + pointer_size <= size else 0
        fields.append(value)
    return ["load_config_size %d" % size,
            "load_config_security_cookie 0x%08x" % fields[0],
            "load_config_se_handler_table 0x%08x" % fields[1],
            "load_config_se_handler_count %d" % fields[2]]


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
