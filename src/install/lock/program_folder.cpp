#include "install/lock/program_folder.h"

#include "install/payload/payload_catalogue.h"
#include "sysinfo/late_bound.h"

namespace {

// A SID laid out as Windows keeps it: revision, the number of sub-authorities, the identifier
// authority (six bytes, most significant first) and the sub-authorities.
template <uint8_t Count>
struct KnownSid {
    uint8_t revision;
    uint8_t count;
    uint8_t authority[6];
    uint32_t subAuthorities[Count];
};

// The accounts that may change the program folder besides the program's own: the Administrators
// group (S-1-5-32-544), LocalSystem (S-1-5-18) and the TrustedInstaller service
// (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464), which owns it on Windows.
const KnownSid<2> Administrators = {SID_REVISION, 2, {0, 0, 0, 0, 0, 5}, {32, 544}};
const KnownSid<1> LocalSystem = {SID_REVISION, 1, {0, 0, 0, 0, 0, 5}, {18}};
const KnownSid<6> TrustedInstaller = {
    SID_REVISION, 6, {0, 0, 0, 0, 0, 5}, {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}};
// Everyone (S-1-1-0), to whom a missing DACL grants every right.
const KnownSid<1> Everyone = {SID_REVISION, 1, {0, 0, 0, 0, 0, 1}, {0}};
// CREATOR OWNER (S-1-3-0): in an entry that is passed on, the owner of what is made.
const KnownSid<1> CreatorOwner = {SID_REVISION, 1, {0, 0, 0, 0, 0, 3}, {0}};

template <uint8_t Count>
const SID* AsSid(const KnownSid<Count>& sid)
{
    return reinterpret_cast<const SID*>(&sid);
}

uint32_t SidLength(const SID* sid) { return 8 + 4 * static_cast<uint32_t>(sid->SubAuthorityCount); }

bool SameSid(const SID* first, const SID* second)
{
    return first->SubAuthorityCount == second->SubAuthorityCount &&
           RtlEqualMemory(first, second, SidLength(first));
}

bool MayChange(const SID* account, const SID* self)
{
    return SameSid(account, AsSid(Administrators)) || SameSid(account, AsSid(LocalSystem)) ||
           SameSid(account, AsSid(TrustedInstaller)) || (self && SameSid(account, self));
}

// The rights that add to a folder or change it: a file or a folder made in it, its attributes or
// extended attributes written, it or what it holds deleted, its DACL or its owner changed; and
// the generic rights that include writing.
constexpr DWORD ChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                 FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Where the SID of an entry that allows access begins; 0 for an entry that denies access, which
// only ever takes rights away; -1 for an entry of a kind that this program cannot read.
int32_t AllowingSidOffset(const uint8_t* entry, uint32_t size)
{
    switch (reinterpret_cast<const ACE_HEADER*>(entry)->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        return 8;  // header, mask, SID
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
        // Header, mask, flags, the object types that the flags say are present, SID.
        if (size < 12) return -1;
        const uint32_t flags = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(entry)->Flags;
        return 12 + ((flags & ACE_OBJECT_TYPE_PRESENT) ? 16 : 0) + ((flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) ? 16 : 0);
    }
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        return 0;
    default:
        return -1;
    }
}

// The SID at the offset of the entry, where it lies whole within the entry; nullptr otherwise.
const SID* SidWithin(const uint8_t* entry, uint32_t size, uint32_t offset)
{
    if (offset + 8 > size) return nullptr;
    const SID* sid = reinterpret_cast<const SID*>(entry + offset);
    if (sid->SubAuthorityCount > SID_MAX_SUB_AUTHORITIES || offset + SidLength(sid) > size) return nullptr;
    return sid;
}

// Whether the text (in the ANSI code page) names ProgramFilesFolder, letters compared without
// regard to case. That name is ASCII: a byte of any other character never matches.
bool NamesProgramFiles(const char* text)
{
    const auto upper = [](uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    for (const wchar_t* expected = ProgramFilesFolder;; ++text, ++expected) {
        if (upper(static_cast<uint8_t>(*text)) != upper(*expected)) return false;
        if (*expected == L'\0') return true;
    }
}

// Whether "C:\Program Files" is the folder that this Windows keeps its programs in: the 64-bit
// view's ProgramFilesDir (the 32-bit view names "Program Files (x86)"; 32-bit Windows has one
// view, and ignores the flag). Sets the verdict where it is not.
bool IsProgramFilesFolder(FolderVerdict* verdict)
{
    HKEY key = nullptr;
    char value[MAX_PATH + 1];
    DWORD type = 0;
    DWORD size = MAX_PATH;
    LONG error = LateBound::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                                          KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
    if (error == ERROR_SUCCESS) {
        error = LateBound::RegQueryValueExA(key, "ProgramFilesDir", &type, reinterpret_cast<BYTE*>(value), &size);
        LateBound::RegCloseKey(key);
    }
    if (error == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) error = ERROR_DATATYPE_MISMATCH;
    if (error != ERROR_SUCCESS) {
        verdict->fault = FolderFault::ProgramFilesUnknown;
        verdict->error = static_cast<ErrorCode>(error);
        return false;
    }
    // A value stored without its zero is read to its end, never beyond it.
    value[size] = '\0';
    if (NamesProgramFiles(value)) return true;
    verdict->fault = FolderFault::NotProgramFiles;
    verdict->detail = WideText(CP_ACP, value);
    return false;
}

// The account that the program runs as, in the buffer.
ErrorCode ReadOwnAccount(uint8_t* buffer, DWORD size, const SID** self)
{
    HANDLE token = nullptr;
    if (!LateBound::OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    const BOOL read = LateBound::GetTokenInformation(token, TokenUser, buffer, size, &size);
    const ErrorCode error = read ? NoError : GetLastError();
    CloseHandle(token);
    if (read) *self = static_cast<const SID*>(reinterpret_cast<const TOKEN_USER*>(buffer)->User.Sid);
    return error;
}

// Whether what is made in the folder takes on the entry with these flags ("ACE Inheritance
// Rules"): a file made in it, one marked OBJECT_INHERIT; a folder made in it, one marked
// CONTAINER_INHERIT (effective there); a file made in that folder, one marked OBJECT_INHERIT that
// the new folder passes on (not NO_PROPAGATE_INHERIT).
bool PassesOn(uint8_t flags, MadeInFolder made)
{
    if (made == MadeInFolder::Files) return flags & OBJECT_INHERIT_ACE;
    return (flags & CONTAINER_INHERIT_ACE) || (flags & (OBJECT_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE)) == OBJECT_INHERIT_ACE;
}

// Reads the folder's owner and DACL and judges them, with the account that the program runs as.
void JudgeFolder(const wchar_t* folder, MadeInFolder made, FolderVerdict* verdict)
{
    verdict->folder = folder;
    alignas(4) uint8_t account[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    const SID* self = nullptr;
    verdict->error = ReadOwnAccount(account, sizeof(account), &self);
    if (verdict->error != NoError) {
        verdict->fault = FolderFault::Unreadable;
        return;
    }
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = LateBound::GetNamedSecurityInfoW(folder, SE_FILE_OBJECT,
                                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                         &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        verdict->fault = FolderFault::Missing;
        return;
    }
    if (error != ERROR_SUCCESS) {
        verdict->fault = FolderFault::Unreadable;
        verdict->error = error;
        return;
    }
    const SID* offender = nullptr;
    verdict->fault = JudgeFolderSecurity(static_cast<const SID*>(owner), dacl, self, made, &offender);
    verdict->detail = SidText(offender);
    LocalFree(descriptor);
}

}  // namespace

FolderFault JudgeFolderSecurity(const SID* owner, const ACL* dacl, const SID* self, MadeInFolder made,
                                const SID** offender)
{
    *offender = owner;
    if (!owner || !MayChange(owner, self)) return FolderFault::Owner;
    *offender = AsSid(Everyone);
    if (!dacl) return FolderFault::Grant;
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(dacl) + sizeof(ACL);
    const uint8_t* const end = reinterpret_cast<const uint8_t*>(dacl) + dacl->AclSize;
    for (uint32_t i = 0; i < dacl->AceCount; ++i) {
        *offender = nullptr;
        if (end - entry < static_cast<ptrdiff_t>(sizeof(ACE_HEADER))) return FolderFault::Grant;
        const auto* header = reinterpret_cast<const ACE_HEADER*>(entry);
        const uint32_t size = header->AceSize;
        if (size < 8 || static_cast<ptrdiff_t>(size) > end - entry) return FolderFault::Grant;
        const uint8_t* const current = entry;
        entry += size;
        // An inherit-only entry grants nothing on the folder itself, only on what takes it on.
        const bool onFolder = !(header->AceFlags & INHERIT_ONLY_ACE);
        if (!onFolder && !PassesOn(header->AceFlags, made)) continue;
        const int32_t sidOffset = AllowingSidOffset(current, size);
        if (sidOffset == 0) continue;
        const SID* account = sidOffset > 0 ? SidWithin(current, size, static_cast<uint32_t>(sidOffset)) : nullptr;
        if (!account) return FolderFault::Grant;
        const DWORD rights = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(current)->Mask;
        if (!(rights & ChangingRights) || MayChange(account, self)) continue;
        // Passed on, CREATOR OWNER becomes the run's own account.
        if (!onFolder && SameSid(account, AsSid(CreatorOwner))) continue;
        *offender = account;
        return onFolder ? FolderFault::Grant : FolderFault::PassedOn;
    }
    *offender = nullptr;
    return FolderFault::None;
}

WideText SidText(const SID* sid)
{
    if (!sid) return WideText();
    const BYTE* authority = sid->IdentifierAuthority.Value;
    // "S-1-", an authority of at most 48 bits, and up to 15 sub-authorities of 32 bits.
    wchar_t text[24 + 11 * SID_MAX_SUB_AUTHORITIES];
    int length = 0;
    if (authority[0] || authority[1]) {
        length = wsprintfW(text, L"S-%u-0x%02X%02X%02X%02X%02X%02X", sid->Revision, authority[0], authority[1],
                           authority[2], authority[3], authority[4], authority[5]);
    } else {
        const unsigned long low = (static_cast<unsigned long>(authority[2]) << 24) | (authority[3] << 16) |
                                  (authority[4] << 8) | authority[5];
        length = wsprintfW(text, L"S-%u-%lu", sid->Revision, low);
    }
    for (uint32_t i = 0; i < sid->SubAuthorityCount && i < SID_MAX_SUB_AUTHORITIES; ++i) {
        length += wsprintfW(text + length, L"-%lu", static_cast<unsigned long>(sid->SubAuthority[i]));
    }
    return WideText::Copy(text, length);
}

FolderVerdict CheckProgramFolder(const wchar_t* shortcutFolder)
{
    FolderVerdict verdict;
    if (!IsProgramFilesFolder(&verdict)) return verdict;
    // The run makes the install folder in it, and the install folder's files.
    JudgeFolder(ProgramFilesFolder, MadeInFolder::FolderWithFiles, &verdict);
    if (verdict.fault != FolderFault::None) return verdict;
    // An install folder that someone else could change would let them change what is installed.
    const DWORD attributes = GetFileAttributesW(InstallRoot);
    const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : NoError;
    const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (!absent && (error != NoError || (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
        JudgeFolder(InstallRoot, MadeInFolder::Files, &verdict);
    }
    if (verdict.fault == FolderFault::None && shortcutFolder && *shortcutFolder) {
        verdict.shortcutFolder = true;
        JudgeFolder(shortcutFolder, MadeInFolder::Files, &verdict);
    }
    return verdict;
}
