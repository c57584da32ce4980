#!/usr/bin/env python3
"""Takes write access away from sections of a linked PE image and brings its checksum up to date.

    read_only_sections.py <image> <section name>...

GNU ld gives some sections write access by their name alone, whatever the input sections and the
linker script say (.idata, .tls and .rsrc, in binutils 2.40), so the image's section headers are
corrected after the link. Stops with a message, changing nothing, when the file is no PE image.
A named section that the linker did not make needs nothing (binutils 2.44 makes no .CRT
section: it puts the start-up lists elsewhere)."""
import struct
import sys

IMAGE_SCN_MEM_WRITE = 0x80000000


def checksum(image, field):
    """The PE checksum: the 16-bit little-endian words of the file (the checksum field left
    out) added with end-around carry, plus the file's length. The carried sum of words is their
    sum modulo 0xFFFF (0xFFFF for a multiple of it, the file never being all zeros), and a piece
    of the file that starts at an even offset, read as one number, is its words' sum modulo
    0xFFFF, since 0x10000 is 1 modulo 0xFFFF."""
    view = memoryview(image)
    chunk = 1 << 20
    total = sum(int.from_bytes(view[at:at + chunk], "little") % 0xFFFF for at in range(0, len(image), chunk))
    total -= sum(struct.unpack_from("<HH", image, field))
    return ((total % 0xFFFF) or 0xFFFF) + len(image) & 0xFFFFFFFF


def seal(image, names):
    if image[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature at 0x%x" % pe)
    sections, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    table = optional + optional_size
    names = set(names)
    for index in range(sections):
        flags_at = table + 40 * index + 36
        name = image[table + 40 * index:table + 40 * index + 8].rstrip(b"\0").decode("ascii", "replace")
        if name in names:
            flags = struct.unpack_from("<I", image, flags_at)[0]
            struct.pack_into("<I", image, flags_at, flags & ~IMAGE_SCN_MEM_WRITE)
    field = optional + 64  # IMAGE_OPTIONAL_HEADER.CheckSum, in PE32 and PE32+ alike
    struct.pack_into("<I", image, field, checksum(image, field))


def main():
    path, names = sys.argv[1], sys.argv[2:]
    try:
        with open(path, "rb") as file:
            image = bytearray(file.read())
        seal(image, names)
    except (OSError, ValueError, struct.error) as error:
        print("%s: cannot make sections read-only: %s" % (path, error), file=sys.stderr)
        return 1
    with open(path, "wb") as file:
        file.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
