#include "install/lock/administrators_only.h"

#include <cstdint>

namespace {

// A self-relative security descriptor (its parts are found by their offsets from its start),
// little-endian. Read-only: the system only reads a descriptor that it is given.
alignas(4) const uint8_t Descriptor[] = {
    // SECURITY_DESCRIPTOR_RELATIVE: revision 1; control SE_SELF_RELATIVE (0x8000) |
    // SE_DACL_PROTECTED (0x1000) | SE_DACL_PRESENT (0x0004); no owner (the creator's default
    // owner is taken), no group, no SACL; the DACL at offset 20.
    0x01, 0x00, 0x04, 0x90,
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    0x14, 0x00, 0x00, 0x00,
    // ACL: revision ACL_REVISION (2), 52 bytes with its two ACEs.
    0x02, 0x00, 0x34, 0x00,
    0x02, 0x00, 0x00, 0x00,
    // ACCESS_ALLOWED_ACE (type 0, no flags, 24 bytes): FILE_ALL_ACCESS (0x001F01FF) to
    // S-1-5-32-544, the Administrators group (revision 1, two sub-authorities, NT authority 5,
    // 32 the built-in domain, 544 its Administrators alias).
    0x00, 0x00, 0x18, 0x00,
    0xFF, 0x01, 0x1F, 0x00,
    0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
    0x20, 0x00, 0x00, 0x00,
    0x20, 0x02, 0x00, 0x00,
    // ACCESS_ALLOWED_ACE (20 bytes): FILE_ALL_ACCESS to S-1-5-18, LocalSystem.
    0x00, 0x00, 0x14, 0x00,
    0xFF, 0x01, 0x1F, 0x00,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
    0x12, 0x00, 0x00, 0x00,
};
constexpr size_t DaclOffset = 20;
static_assert(sizeof(Descriptor) == DaclOffset + 52, "the DACL's size is the rest of the descriptor");

SECURITY_ATTRIBUTES Attributes = {sizeof(SECURITY_ATTRIBUTES), const_cast<uint8_t*>(Descriptor), FALSE};

}  // namespace

SECURITY_ATTRIBUTES* AdministratorsOnly() { return &Attributes; }

ACL* AdministratorsOnlyDacl()
{
    return reinterpret_cast<ACL*>(const_cast<uint8_t*>(Descriptor + DaclOffset));
}
