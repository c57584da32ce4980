/*
 * Reads which SIDs a file's or folder's DACL allows, sorts them into user groups, and for a test's
 * duration replaces a folder's DACL with one that allows Everyone, restoring the old one in the
 * destructor. Each reader gets the object's security, walks its entries with GetAce, keeps only
 * access-allowed entries, and turns each SID into its string form, so deny entries and other entry
 * types are ignored. EveryoneMayWrite keeps the original DACL pointer together with the descriptor
 * that holds its memory, and that descriptor must stay alive until the destructor writes the DACL
 * back and frees it.
 */
#include "file_security.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

std::vector<std::wstring> AllowedSids(const std::wstring& path)
{
    std::vector<std::wstring> sids;
    // READ_CONTROL is enough to read the DACL, and sharing every mode lets this open succeed while
    // a setup program or a test holds the file.
    const HANDLE file = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "cannot open the file to read its security";
    if (file == INVALID_HANDLE_VALUE) return sids;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                        nullptr, &descriptor);
    // The handle can be closed at once: the DACL lives in the returned descriptor, which is freed
    // below.
    CloseHandle(file);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS)) << "GetSecurityInfo";
    if (error != ERROR_SUCCESS) return sids;
    // A null DACL has no entries to walk, so it yields an empty list.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        wchar_t* text = nullptr;
        // SidStart is the first DWORD of the SID stored inside the entry, so its address is the
        // SID itself.
        if (ConvertSidToStringSidW(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text)) {
            sids.push_back(text);
            LocalFree(text);
        }
    }
    LocalFree(descriptor);
    return sids;
}

std::string SidList(const std::vector<std::wstring>& sids)
{
    std::string list;
    // A SID's string is all ASCII.
    for (const std::wstring& sid : sids) list += std::string(sid.begin(), sid.end()) + " ";
    return list;
}

bool GrantsUsers(const std::vector<std::wstring>& sids)
{
    for (const std::wstring& sid : sids) {
        if (sid == L"S-1-1-0" || sid == L"S-1-5-32-545" || sid == L"S-1-5-11" || sid == L"S-1-5-4") return true;
    }
    return false;
}

bool EveryoneMayAddFiles(const std::wstring& folder)
{
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A folder whose security cannot be read counts as not letting Everyone add files.
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // A null DACL grants all access to everyone, so it counts as letting Everyone add files.
    bool adds = dacl == nullptr;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
        wchar_t* sid = nullptr;
        if (!ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &sid)) continue;
        // Only Everyone's own entry with the add-file bit counts; a grant through another group
        // does not.
        if (std::wstring(sid) == L"S-1-1-0" && (allowed->Mask & FILE_ADD_FILE)) adds = true;
        LocalFree(sid);
    }
    LocalFree(descriptor);
    return adds;
}

EveryoneMayWrite::EveryoneMayWrite(const std::wstring& folder) : folder_(folder)
{
    // original_ points into originalDescriptor_, so the descriptor is kept, not freed, until the
    // destructor has written the DACL back.
    if (GetNamedSecurityInfoW(folder_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &original_, nullptr, &originalDescriptor_) != ERROR_SUCCESS) {
        // A null descriptor tells the destructor that there is nothing to restore.
        originalDescriptor_ = nullptr;
        return;
    }
    PSECURITY_DESCRIPTOR everyone = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FA;;;WD)", SDDL_REVISION_1, &everyone,
                                                              nullptr)) {
        return;
    }
    BOOL present = FALSE, defaulted = FALSE;
    ACL* dacl = nullptr;
    // dacl points into the descriptor everyone, so it must be set on the folder before that
    // descriptor is freed.
    GetSecurityDescriptorDacl(everyone, &present, &dacl, &defaulted);
    SetNamedSecurityInfoW(const_cast<wchar_t*>(folder_.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, dacl, nullptr);
    LocalFree(everyone);
}

EveryoneMayWrite::~EveryoneMayWrite()
{
    if (!originalDescriptor_) return;
    SetNamedSecurityInfoW(const_cast<wchar_t*>(folder_.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, original_, nullptr);
    LocalFree(originalDescriptor_);
}
