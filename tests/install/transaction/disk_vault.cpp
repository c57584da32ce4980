/*
 * Gives the watched places on disk the exact names, identities and bytes of a model state, and
 * reads them back into one. Read lists the watched entries and identifies each with ObjectAt. It
 * hard-links each file into the vault under its object number with Keep and caches its bytes by
 * size and write time in known_. Make removes what the target does not hold, then creates folders
 * and links files from the vault with Link. current_ and knownOnDisk_ record what was last read or
 * made, so that Make changes only the differences; after a failure, Make starts from what Entries
 * finds.
 */
#include "disk_vault.h"

#include <windows.h>

#include <algorithm>

namespace {

bool IsDirectory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> NamesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A missing folder gives no names rather than an error.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadBytes(const std::wstring& path, std::string* bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buffer[64 * 1024];
    DWORD read = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof(buffer), &read, nullptr) != FALSE) && read > 0) bytes->append(buffer, read);
    CloseHandle(file);
    return ok;
}

// Writes the bytes over the file's own, in the same file (its identity stays).
bool OverwriteBytes(const std::wstring& path, const std::string& bytes)
{
    // Clears read-only and other attributes, which would make the open for writing fail.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    // Cuts off the old tail after the new bytes, so shorter content leaves no stale bytes; empty
    // content empties the file.
    ok = ok && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

void RemoveEverything(const std::wstring& path)
{
    if (IsDirectory(path)) {
        // Children first, as RemoveDirectoryW removes only empty directories; failures go
        // unreported, so callers check Exists.
        for (const std::wstring& name : NamesIn(path)) RemoveEverything(path + L"\\" + name);
        RemoveDirectoryW(path.c_str());
    } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

bool StartsWith(const std::wstring& text, const std::wstring& start)
{
    return Upper(text.substr(0, start.size())) == Upper(start);
}

}  // namespace

DiskVault::DiskVault(WatchedPlaces places, std::wstring vaultFolder) : places_(std::move(places)), vault_(std::move(vaultFolder))
{
    // Starts from an empty vault, since Keep links nothing where a file of that number already
    // exists.
    RemoveEverything(vault_);
    CreateDirectoryW(vault_.c_str(), nullptr);
    Objects().Clear();
}

DiskVault::~DiskVault()
{
    RemoveEverything(vault_);
    Objects().Clear();
}

std::set<std::wstring> DiskVault::Directories() const
{
    std::set<std::wstring> directories;
    for (const std::wstring& folder : places_.folders) directories.insert(Upper(folder));
    return directories;
}

std::wstring DiskVault::VaultPath(uint32_t object) const { return vault_ + L"\\" + std::to_wstring(object); }

std::vector<std::wstring> DiskVault::Entries(std::string* problem) const
{
    std::vector<std::wstring> entries;
    for (const std::wstring& folder : places_.folders) {
        // A missing watched folder adds nothing, so its absence is part of the state; only direct
        // entries are listed.
        if (!Exists(folder)) continue;
        if (!IsDirectory(folder)) {
            *problem = "a file where a watched folder belongs: " + Narrow(folder);
            continue;
        }
        entries.push_back(folder);
        for (const std::wstring& name : NamesIn(folder)) entries.push_back(folder + L"\\" + name);
    }
    for (const auto& [folder, prefix] : places_.prefixed) {
        for (const std::wstring& name : NamesIn(folder)) {
            if (StartsWith(name, prefix)) entries.push_back(folder + L"\\" + name);
        }
    }
    return entries;
}

void DiskVault::Keep(uint32_t object, const std::wstring& path)
{
    const std::wstring kept = VaultPath(object);
    // Only the first path seen for an object is linked; a failed link shows later, when Link finds
    // no vault file.
    if (!Exists(kept)) CreateHardLinkW(kept.c_str(), path.c_str(), nullptr);
}

DiskState DiskVault::Read(std::string* problem)
{
    DiskState state;
    for (const std::wstring& path : Entries(problem)) {
        BY_HANDLE_FILE_INFORMATION information;
        const uint32_t object = ObjectAt(path, &information);
        // 0 counts as no identity: the entry is reported and left out.
        if (object == 0) {
            *problem = "no identity for " + Narrow(path);
            continue;
        }
        const std::wstring name = Upper(path);
        state.names[name] = object;
        state.spelled[name] = path;
        DiskObject& entry = state.objects[object];
        entry.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (entry.directory) continue;
        Keep(object, path);
        // Read again only when the file may have changed since it was last read or written here.
        const Stamp stamp{information.nFileSizeHigh, information.nFileSizeLow, information.ftLastWriteTime.dwHighDateTime,
                          information.ftLastWriteTime.dwLowDateTime};
        const auto cached = known_.find(object);
        // Same size and write time reuse the cached bytes; otherwise the file is read and the
        // cache updated.
        if (cached != known_.end() && cached->second.first == stamp) {
            entry.bytes = cached->second.second;
        } else if (ReadBytes(path, &entry.bytes)) {
            known_[object] = {stamp, entry.bytes};
        } else {
            *problem = "unreadable: " + Narrow(path);
        }
    }
    current_ = state;
    // Known only when every entry was listed, identified and read without a problem.
    knownOnDisk_ = problem->empty();
    return state;
}

// Links the object's vault file, its bytes set to these, to the path.
bool DiskVault::Link(const std::wstring& path, uint32_t object, const std::string& bytes, std::string* problem)
{
    const std::wstring kept = VaultPath(object);
    BY_HANDLE_FILE_INFORMATION information;
    // The vault file must still carry the object's identity, so a number never kept fails here.
    if (ObjectAt(kept, &information) != object) {
        *problem = "object #" + std::to_string(object) + " was never kept (" + Narrow(path) + ")";
        return false;
    }
    const Stamp stamp{information.nFileSizeHigh, information.nFileSizeLow, information.ftLastWriteTime.dwHighDateTime,
                      information.ftLastWriteTime.dwLowDateTime};
    const auto cached = known_.find(object);
    std::string read;
    // Trusts the cache only when the vault file's stamp matches; a failed read counts as different
    // bytes.
    const bool same = cached != known_.end() && cached->second.first == stamp ? cached->second.second == bytes
                                                                              : ReadBytes(kept, &read) && read == bytes;
    if (!same) {
        // The overwrite changes the stamp, so the cached bytes would no longer describe the file.
        known_.erase(object);
        if (!OverwriteBytes(kept, bytes)) {
            *problem = "cannot set the bytes of object #" + std::to_string(object);
            return false;
        }
    }
    // The path becomes another link to the vault file and so gets the object's identity; the call
    // fails if the path exists, hence Make removes first.
    if (!CreateHardLinkW(path.c_str(), kept.c_str(), nullptr)) {
        *problem = "cannot link " + Narrow(path) + ": error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

bool DiskVault::Make(const DiskState& state, std::string* problem)
{
    // Same means both states have the name, both as directories or both as one object's file;
    // bytes are not compared.
    const auto same = [&](const std::wstring& name, const DiskState& other) {
        const auto here = state.names.find(name);
        const auto there = other.names.find(name);
        if (here == state.names.end() || there == other.names.end()) return false;
        const DiskObject& wanted = state.objects.at(here->second);
        const DiskObject& held = other.objects.at(there->second);
        return wanted.directory ? held.directory : !held.directory && here->second == there->second;
    };
    // What goes: everything where nothing is known, else what the state does not hold as it is
    // held; the deepest first, so that every folder is empty when its turn comes.
    std::vector<std::wstring> present;
    if (knownOnDisk_) {
        for (const auto& [name, object] : current_.names) {
            if (!same(name, current_)) present.push_back(current_.spelled.at(name));
        }
    } else {
        present = Entries(problem);
    }
    // Longest first, so an entry goes before its folder: C:\A\B.TXT before C:\A. Removing a name
    // drops one link; the file lives on through the vault.
    std::sort(present.begin(), present.end(), [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    for (const std::wstring& path : present) {
        RemoveEverything(path);
        if (Exists(path)) {
            *problem = "cannot remove " + Narrow(path) + " (something holds it open)";
            knownOnDisk_ = false;
            return false;
        }
    }
    // Folders before what they hold.
    std::vector<std::pair<std::wstring, uint32_t>> names(state.names.begin(), state.names.end());
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
    const bool kept = knownOnDisk_;
    // Stays unknown until the end, so a failure part way makes the next Make read the disk; kept
    // says whether current_ could be trusted.
    knownOnDisk_ = false;
    for (const auto& [name, object] : names) {
        const std::wstring& path = state.spelled.at(name);
        const auto found = state.objects.find(object);
        if (found == state.objects.end()) {
            *problem = "no object for " + Narrow(path);
            return false;
        }
        const bool held = kept && same(name, current_);
        if (found->second.directory) {
            if (!held && !CreateDirectoryW(path.c_str(), nullptr)) {
                *problem = "cannot make the directory " + Narrow(path) + ": error " + std::to_string(GetLastError());
                return false;
            }
            continue;
        }
        if (held) {
            // The same file at the name: only its bytes may differ.
            if (current_.objects.at(object).bytes != found->second.bytes && !OverwriteBytes(path, found->second.bytes)) {
                *problem = "cannot set the bytes of object #" + std::to_string(object);
                return false;
            }
            // Drops the cached bytes so the next Read reads the file again instead of matching it
            // by stamp.
            known_.erase(object);
            continue;
        }
        if (!Link(path, object, found->second.bytes, problem)) return false;
    }
    current_ = state;
    knownOnDisk_ = true;
    return true;
}
