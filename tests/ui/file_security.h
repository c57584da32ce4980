#pragma once
// What a file's security grants, as GetSecurityInfo reports it. Wine derives a file's DACL from
// its Unix mode: a plain file grants Everyone read, one made with a DACL of Administrators and
// SYSTEM only grants users nothing.
#include <windows.h>

#include <string>
#include <vector>

// The SIDs, as strings, of the entries of the file's DACL that allow access; the test fails where
// it cannot read them.
std::vector<std::wstring> AllowedSids(const std::wstring& path);
// The SIDs, for a failure message.
std::string SidList(const std::vector<std::wstring>& sids);
// Whether a user without administrator rights is granted anything: Everyone, the Users group,
// Authenticated Users or the interactive user.
bool GrantsUsers(const std::vector<std::wstring>& sids);

// Whether the folder's DACL lets Everyone make a file in it, as GetNamedSecurityInfoW reports.
bool EveryoneMayAddFiles(const std::wstring& folder);

// Gives the folder a DACL that lets Everyone do anything, as a folder that a user made at the root
// of a data drive lets them (Wine gives it mode 0777); puts the DACL that it had back at the end.
class EveryoneMayWrite {
public:
    explicit EveryoneMayWrite(const std::wstring& folder);
    ~EveryoneMayWrite();
    EveryoneMayWrite(const EveryoneMayWrite&) = delete;
    EveryoneMayWrite& operator=(const EveryoneMayWrite&) = delete;

private:
    std::wstring folder_;
    ACL* original_ = nullptr;
    PSECURITY_DESCRIPTOR originalDescriptor_ = nullptr;
};
