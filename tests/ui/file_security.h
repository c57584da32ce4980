#pragma once
// What a file's security grants, as GetSecurityInfo reports it. Wine derives a file's DACL from
// its Unix mode: a plain file grants Everyone read, one made with a DACL of Administrators and
// SYSTEM only grants users nothing.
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
