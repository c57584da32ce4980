#!/usr/bin/env python3
"""Takes write access away from sections of a linked PE image and brings its checksum up to date.

    read_only_sections.py <image> <section name>...

GNU ld gives some sections write access by their name alone, whatever the input sections and the
linker script say (.idata, .tls and .rsrc, in binutils 2.40), so the image's section headers are
corrected after the link. Stops with a message, changing nothing, when the file is no PE image
or lacks one of the named sections."""
import struct
import sys

IMAGE_SCN_MEM_WRITE = 0x80000000


def checksum(image, field):
    """The PE checksum: the 16-bit little-endian words of the file (the checksum field counted
    as zero) added with end-around carry, plus the file's length. The carried sum is the sum
    of the words modulo 0xFFFF, which the whole file read as one number gives at once, since
    0x10000 is 1 modulo 0xFFFF."""
    data = image[:field] + b"\0\0\0\0" + image[field + 4:]
    if len(data) % 2:
        data += b"\0"
    value = int.from_bytes(data, "little")
    folded = value % 0xFFFF
    if folded == 0 and value != 0:
        folded = 0xFFFF
    return (folded + len(image)) & 0xFFFFFFFF


def seal(image, names):
    if image[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature at 0x%x" % pe)
    sections, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    table = optional + optional_size
    remaining = set(names)
    for index in range(sections):
        flags_at = table + 40 * index + 36
        name = image[table + 40 * index:table + 40 * index + 8].rstrip(b"\0").decode("ascii", "replace")
        if name in remaining:
            flags = struct.unpack_from("<I", image, flags_at)[0]
            struct.pack_into("<I", image, flags_at, flags & ~IMAGE_SCN_MEM_WRITE)
            remaining.discard(name)
    if remaining:
        raise ValueError("no section " + ", ".join(sorted(remaining)))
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
