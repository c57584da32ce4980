// The judgment of a folder under which the installation would write: its owner must be
// Administrators, SYSTEM, TrustedInstaller or the account that runs the program, and no entry of
// its DACL that applies to the folder itself may let anyone else add a file or a folder to it,
// write it, delete it or what it holds, or change its DACL or its owner; nor may an entry that it
// passes on let anyone else change what the run makes in it. Wine reports every file's owner as
// its one user and derives the DACL from the Unix mode (it keeps no entry that is passed on), so
// most of these descriptors cannot be made on a folder there: the judgment is checked as a table
// of security descriptors in their documented string form ("Security Descriptor String Format",
// "ACE Strings", "Well-known SIDs", "ACE Inheritance Rules"); ui_program_folder_tests shows the
// folders that Wine can make.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

#include "install/lock/program_folder.h"

namespace {

// The account that the tests take for the program's own.
const wchar_t* const Self = L"S-1-5-21-1004336348-1177238915-682003330-1001";
const wchar_t* const AnotherUser = L"S-1-5-21-1004336348-1177238915-682003330-1002";
const wchar_t* const TrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::wstring SidString(const SID* sid)
{
    if (!sid) return L"(none)";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<SID*>(sid), &text)) return L"(unreadable)";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

std::string Narrow(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

// A security descriptor made from its string form, released at the end.
class Descriptor {
public:
    explicit Descriptor(const std::wstring& text)
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
            descriptor_ = nullptr;
        }
    }
    ~Descriptor()
    {
        if (descriptor_) LocalFree(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool Valid() const { return descriptor_ != nullptr; }
    const SID* Owner() const
    {
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
        return static_cast<const SID*>(owner);
    }
    // The DACL, nullptr where the descriptor has none or a NULL one.
    const ACL* Dacl() const
    {
        BOOL present = FALSE, defaulted = FALSE;
        ACL* dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
        return present ? dacl : nullptr;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// A SID made from its string form, released at the end.
class Sid {
public:
    explicit Sid(const wchar_t* text)
    {
        if (!ConvertStringSidToSidW(text, &sid_)) sid_ = nullptr;
    }
    ~Sid()
    {
        if (sid_) LocalFree(sid_);
    }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    const SID* Get() const { return static_cast<const SID*>(sid_); }

private:
    PSID sid_ = nullptr;
};

struct Judged {
    FolderFault fault;
    std::wstring offender;
};

// The verdict on a folder with the descriptor, in which the run makes what is given: by default a
// folder with files in it, as in C:\Program Files.
Judged Judge(const std::wstring& descriptorText, MadeInFolder made = MadeInFolder::FolderWithFiles)
{
    const Descriptor descriptor(descriptorText);
    EXPECT_TRUE(descriptor.Valid()) << "the descriptor could not be made: " << Narrow(descriptorText);
    if (!descriptor.Valid()) return {FolderFault::None, L""};
    const Sid self(Self);
    const SID* offender = nullptr;
    const FolderFault fault = JudgeFolderSecurity(descriptor.Owner(), descriptor.Dacl(), self.Get(), made, &offender);
    return {fault, offender ? SidString(offender) : L""};
}

}  // namespace

TEST(JudgeFolderSecurity, OnlyAdministratorsSystemTrustedInstallerAndTheProgramsOwnAccountMayChangeTheFolder)
{
    const std::wstring ti = TrustedInstaller;
    const std::wstring self = Self;
    const std::wstring other = AnotherUser;
    struct Case { const char* what; std::wstring descriptor; FolderFault fault; std::wstring offender; };
    const Case cases[] = {
        // C:\Program Files as Windows 10 and 11 install it: TrustedInstaller owns it and has full
        // control; SYSTEM and Administrators may modify it; Users, the app packages and CREATOR
        // OWNER (passed on only) may read and run.
        {"Windows' own C:\\Program Files",
         L"O:" + ti + L"G:" + ti + L"D:PAI(A;;FA;;;" + ti + L")(A;CIIO;GA;;;" + ti +
             L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
             L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)(A;;0x1200a9;;;S-1-15-2-2)"
             L"(A;OICIIO;GXGR;;;S-1-15-2-2)",
         FolderFault::None, L""},
        // A folder that a user made at the root of a data drive: the user owns it, and it takes on
        // what the root passes on: Authenticated Users may modify it.
        {"made by a user on a data drive",
         L"O:" + other + L"D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)(A;ID;0x1200a9;;;BU)",
         FolderFault::Owner, other},
        {"the same, owned by Administrators",
         L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)(A;ID;0x1200a9;;;BU)", FolderFault::Grant,
         L"S-1-5-11"},
        // Wine's folders: the owner is the program's own account, which has full control with
        // SYSTEM; Everyone may read (mode 0755) or may write too (mode 0777).
        {"Wine, mode 0755", L"O:" + self + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + self + L")(A;OICI;0x1200a9;;;WD)",
         FolderFault::None, L""},
        {"Wine, mode 0777", L"O:" + self + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + self + L")(A;OICI;0x1301ff;;;WD)",
         FolderFault::Grant, L"S-1-1-0"},
        {"owned by SYSTEM", L"O:SYD:(A;;FA;;;SY)", FolderFault::None, L""},
        {"owned by Administrators", L"O:BAD:(A;;FA;;;BA)", FolderFault::None, L""},
        {"owned by another account that the program's", L"O:" + other + L"D:(A;;FA;;;BA)", FolderFault::Owner, other},
        {"owned by Users", L"O:BUD:(A;;FA;;;BA)", FolderFault::Owner, L"S-1-5-32-545"},
        {"owned by Everyone", L"O:WDD:(A;;FA;;;BA)", FolderFault::Owner, L"S-1-1-0"},
        {"owned by CREATOR OWNER", L"O:COD:(A;;FA;;;BA)", FolderFault::Owner, L"S-1-3-0"},
        {"no owner", L"D:(A;;FA;;;BA)", FolderFault::Owner, L""},
        // A NULL DACL grants every right to everyone ("Null DACLs and Empty DACLs"); an empty one
        // grants nothing.
        {"a NULL DACL", L"O:BA", FolderFault::Grant, L"S-1-1-0"},
        {"an empty DACL", L"O:BAD:", FolderFault::None, L""},
        // An entry on the folder that it passes on too is judged on the folder first.
        {"full control for Users, on the folder and passed on", L"O:BAD:(A;OICI;GA;;;BU)", FolderFault::Grant,
         L"S-1-5-32-545"},
        // An entry that denies only takes rights away.
        {"everything denied to Everyone", L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", FolderFault::None, L""},
        {"a denial before a grant to Users", L"O:BAD:(D;;FA;;;AN)(A;;FA;;;BA)(A;;0x2;;;BU)", FolderFault::Grant,
         L"S-1-5-32-545"},
        {"full control for the program's own account", L"O:BAD:(A;;FA;;;" + self + L")", FolderFault::None, L""},
        {"full control for TrustedInstaller", L"O:BAD:(A;;FA;;;" + ti + L")", FolderFault::None, L""},
        {"write for another user", L"O:BAD:(A;;FA;;;BA)(A;;FW;;;" + other + L")", FolderFault::Grant, other},
        {"a right to add files for Interactive", L"O:BAD:(A;;0x2;;;IU)", FolderFault::Grant, L"S-1-5-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Judged judged = Judge(c.descriptor);
        EXPECT_EQ(judged.fault, c.fault) << Narrow(c.descriptor);
        if (c.fault != FolderFault::None) {
            EXPECT_EQ(judged.offender, c.offender) << Narrow(c.descriptor);
        }
    }
}

TEST(JudgeFolderSecurity, AnObjectEntryIsReadPastTheObjectTypesItCarries)
{
    // An ACCESS_ALLOWED_OBJECT_ACE holds its SID after the object types that its flags say are
    // present ("ACCESS_ALLOWED_OBJECT_ACE structure"). Wine makes no object entry (neither its
    // SDDL parser nor AddAccessAllowedObjectAce): the ACL is written here byte by byte ("ACL
    // structure", "ACE_HEADER structure").
    GUID objectType = {0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
    GUID inheritedType = {0x4828cc14, 0x1437, 0x45bc, {0x9b, 0x07, 0xad, 0x6f, 0x01, 0x5e, 0x5f, 0x28}};
    const Sid users(L"S-1-5-32-545");
    const Sid administrators(L"S-1-5-32-544");
    struct Case { const char* what; GUID* object; GUID* inherited; DWORD mask; FolderFault fault; };
    const Case cases[] = {
        {"no object type, a right to add folders", nullptr, nullptr, FILE_ADD_SUBDIRECTORY, FolderFault::Grant},
        {"an object type, a right to add folders", &objectType, nullptr, FILE_ADD_SUBDIRECTORY, FolderFault::Grant},
        {"both types, a right to add files", &objectType, &inheritedType, FILE_ADD_FILE, FolderFault::Grant},
        {"an inherited object type, reading", nullptr, &inheritedType, 0x1200a9, FolderFault::None},
        {"both types, reading", &objectType, &inheritedType, 0x1200a9, FolderFault::None},
    };
    const auto append = [](std::string& bytes, const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Full control for Administrators, then the object entry for Users.
        std::string entries;
        const DWORD administratorsSize = GetLengthSid(const_cast<SID*>(administrators.Get()));
        const ACE_HEADER allowed = {ACCESS_ALLOWED_ACE_TYPE, 0, static_cast<WORD>(8 + administratorsSize)};
        const DWORD all = FILE_ALL_ACCESS;
        append(entries, &allowed, sizeof(allowed));
        append(entries, &all, sizeof(all));
        append(entries, administrators.Get(), administratorsSize);
        const DWORD flags = (c.object ? ACE_OBJECT_TYPE_PRESENT : 0) | (c.inherited ? ACE_INHERITED_OBJECT_TYPE_PRESENT : 0);
        const DWORD usersSize = GetLengthSid(const_cast<SID*>(users.Get()));
        const ACE_HEADER object = {ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0,
                                   static_cast<WORD>(12 + (c.object ? 16 : 0) + (c.inherited ? 16 : 0) + usersSize)};
        append(entries, &object, sizeof(object));
        append(entries, &c.mask, sizeof(c.mask));
        append(entries, &flags, sizeof(flags));
        if (c.object) append(entries, c.object, sizeof(GUID));
        if (c.inherited) append(entries, c.inherited, sizeof(GUID));
        append(entries, users.Get(), usersSize);
        const ACL header = {ACL_REVISION_DS, 0, static_cast<WORD>(sizeof(ACL) + entries.size()), 2, 0};
        alignas(4) BYTE buffer[256] = {};
        ASSERT_LE(sizeof(header) + entries.size(), sizeof(buffer));
        CopyMemory(buffer, &header, sizeof(header));
        CopyMemory(buffer + sizeof(header), entries.data(), entries.size());
        ACL* dacl = reinterpret_cast<ACL*>(buffer);
        ASSERT_TRUE(IsValidAcl(dacl));
        const Sid self(Self);
        const SID* offender = nullptr;
        EXPECT_EQ(JudgeFolderSecurity(administrators.Get(), dacl, self.Get(), MadeInFolder::FolderWithFiles, &offender),
                  c.fault);
        if (c.fault != FolderFault::None) {
            EXPECT_EQ(SidString(offender), L"S-1-5-32-545");
        }
    }
}

TEST(JudgeFolderSecurity, EachRightThatAddsToTheFolderOrChangesItIsFoundAndNoOtherIs)
{
    // The rights of "File Access Rights Constants" and "Standard access rights"; the generic
    // rights as an entry may hold them ("Generic Access Rights"). Writing a folder's attributes
    // or extended attributes is writing it: both are part of FILE_GENERIC_WRITE.
    struct Case { const char* right; DWORD mask; bool changes; };
    const Case cases[] = {
        {"FILE_ADD_FILE", FILE_ADD_FILE, true},
        {"FILE_ADD_SUBDIRECTORY", FILE_ADD_SUBDIRECTORY, true},
        {"FILE_WRITE_EA", FILE_WRITE_EA, true},
        {"FILE_DELETE_CHILD", FILE_DELETE_CHILD, true},
        {"FILE_WRITE_ATTRIBUTES", FILE_WRITE_ATTRIBUTES, true},
        {"DELETE", DELETE, true},
        {"WRITE_DAC", WRITE_DAC, true},
        {"WRITE_OWNER", WRITE_OWNER, true},
        {"GENERIC_WRITE", GENERIC_WRITE, true},
        {"GENERIC_ALL", GENERIC_ALL, true},
        {"FILE_ALL_ACCESS", FILE_ALL_ACCESS, true},
        {"FILE_LIST_DIRECTORY", FILE_LIST_DIRECTORY, false},
        {"FILE_READ_EA", FILE_READ_EA, false},
        {"FILE_TRAVERSE", FILE_TRAVERSE, false},
        {"FILE_READ_ATTRIBUTES", FILE_READ_ATTRIBUTES, false},
        {"READ_CONTROL", READ_CONTROL, false},
        {"SYNCHRONIZE", SYNCHRONIZE, false},
        {"GENERIC_READ", GENERIC_READ, false},
        {"GENERIC_EXECUTE", GENERIC_EXECUTE, false},
        {"read and execute (0x1200a9)", 0x1200a9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        wchar_t mask[16];
        wsprintfW(mask, L"0x%lx", static_cast<unsigned long>(c.mask));
        const Judged judged = Judge(std::wstring(L"O:BAD:(A;;FA;;;BA)(A;;") + mask + L";;;AU)");
        EXPECT_EQ(judged.fault, c.changes ? FolderFault::Grant : FolderFault::None);
        if (c.changes) {
            EXPECT_EQ(judged.offender, L"S-1-5-11");
        }
    }
}

TEST(JudgeFolderSecurity, WhatTheFolderPassesOnIsJudgedAsWhatIsMadeInItTakesItOn)
{
    // "ACE Inheritance Rules": a noncontainer child (a file) takes on an entry marked
    // OBJECT_INHERIT as an effective entry; a container child (a folder) takes on an entry marked
    // CONTAINER_INHERIT as an effective entry, inheritable again unless NO_PROPAGATE_INHERIT is set,
    // and one marked OBJECT_INHERIT alone as an inherit-only entry (none with NO_PROPAGATE_INHERIT),
    // which its own files then take on. "Well-known SIDs": CREATOR OWNER and CREATOR GROUP stand,
    // in an entry that is passed on, for the owner and the primary group of what is made: the run's
    // account, and a group of its token's (in a domain, Domain Users). In C:\Program Files the run
    // makes the install folder and the files in it; in an install folder that exists, or on a
    // desktop, files only. The folder itself gives full control to Administrators alone: every
    // verdict comes from the entry that it passes on.
    struct Case {
        const char* what;
        const wchar_t* entry;
        FolderFault folderWithFiles;  // C:\Program Files: the install folder, and its files
        FolderFault files;            // the install folder, a desktop: files alone
        const wchar_t* offender;
    };
    const FolderFault none = FolderFault::None;
    const FolderFault passedOn = FolderFault::PassedOn;
    const Case cases[] = {
        // Inherit-only grants to the groups that every user is in.
        {"full control for Users, to folders and files", L"(A;OICIIO;FA;;;BU)", passedOn, passedOn, L"S-1-5-32-545"},
        {"every generic right for Everyone, to folders and files", L"(A;OICIIO;GA;;;WD)", passedOn, passedOn,
         L"S-1-1-0"},
        {"modify for Authenticated Users, to folders and files", L"(A;OICIIO;0x1301bf;;;AU)", passedOn, passedOn,
         L"S-1-5-11"},
        {"generic write for Users, to folders and files", L"(A;OICIIO;GW;;;BU)", passedOn, passedOn, L"S-1-5-32-545"},
        {"read and run for Users, to folders and files (Windows' own)", L"(A;OICIIO;GXGR;;;BU)", none, none, L""},
        {"read and run for Everyone, to folders and files", L"(A;OICIIO;0x1200a9;;;WD)", none, none, L""},
        // CREATOR OWNER becomes the run's own account; CREATOR GROUP a group of other users.
        {"full control for CREATOR OWNER (Windows' own)", L"(A;OICIIO;GA;;;CO)", none, none, L""},
        {"full control for CREATOR GROUP", L"(A;OICIIO;GA;;;CG)", passedOn, passedOn, L"S-1-3-1"},
        // OBJECT_INHERIT alone: files made in the folder take it on, and a folder made there
        // passes it on to its own files, unless NO_PROPAGATE_INHERIT stops it at the first level.
        {"OBJECT_INHERIT alone", L"(A;OIIO;FA;;;BU)", passedOn, passedOn, L"S-1-5-32-545"},
        {"OBJECT_INHERIT alone, not propagated", L"(A;OIIONP;FA;;;BU)", none, passedOn, L"S-1-5-32-545"},
        // CONTAINER_INHERIT alone: a folder made in the folder takes it on; a file does not.
        {"CONTAINER_INHERIT alone", L"(A;CIIO;FA;;;BU)", passedOn, none, L"S-1-5-32-545"},
        {"CONTAINER_INHERIT alone, not propagated", L"(A;CIIONP;FA;;;BU)", passedOn, none, L"S-1-5-32-545"},
        {"both, not propagated", L"(A;OICIIONP;FA;;;BU)", passedOn, passedOn, L"S-1-5-32-545"},
        // Passed on to the accounts that may change the folder anyway.
        {"full control for SYSTEM and Administrators, to folders and files", L"(A;OICIIO;GA;;;SY)(A;OICIIO;GA;;;BA)",
         none, none, L""},
        {"full control for TrustedInstaller, to folders", L"(A;CIIO;GA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)",
         none, none, L""},
        {"full control for the program's own account, to folders and files",
         L"(A;OICIIO;FA;;;S-1-5-21-1004336348-1177238915-682003330-1001)", none, none, L""},
        // An entry that denies only takes rights away; one that is not passed on is the folder's own.
        {"everything denied to Users, to folders and files", L"(D;OICIIO;FA;;;BU)", none, none, L""},
        {"full control for Users on the folder alone", L"(A;;FA;;;BU)", FolderFault::Grant, FolderFault::Grant,
         L"S-1-5-32-545"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring descriptor = std::wstring(L"O:BAD:(A;;FA;;;BA)") + c.entry;
        const struct { MadeInFolder made; FolderFault fault; } uses[] = {
            {MadeInFolder::FolderWithFiles, c.folderWithFiles}, {MadeInFolder::Files, c.files}};
        for (const auto& use : uses) {
            SCOPED_TRACE(use.made == MadeInFolder::Files ? "files made in it" : "a folder with files made in it");
            const Judged judged = Judge(descriptor, use.made);
            EXPECT_EQ(judged.fault, use.fault) << Narrow(descriptor);
            if (use.fault != FolderFault::None) {
                EXPECT_EQ(judged.offender, c.offender) << Narrow(descriptor);
            }
        }
    }
}

TEST(SidText, SpellsASidAsTheSystemDoes)
{
    const wchar_t* const sids[] = {
        L"S-1-1-0", L"S-1-5-18", L"S-1-5-32-544", L"S-1-15-2-2", L"S-1-16-12288", TrustedInstaller, Self,
        L"S-1-5-21-4294967295-2147483648-1-500",
    };
    for (const wchar_t* text : sids) {
        const Sid sid(text);
        ASSERT_NE(sid.Get(), nullptr) << Narrow(text);
        EXPECT_EQ(std::wstring(SidText(sid.Get()).Chars()), SidString(sid.Get()));
        EXPECT_EQ(std::wstring(SidText(sid.Get()).Chars()), std::wstring(text));
    }
    EXPECT_TRUE(SidText(nullptr).IsEmpty());
}
