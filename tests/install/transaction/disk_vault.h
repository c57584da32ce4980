#pragma once
// Makes the disk hold a state of the model (disk_model.h) in the places an installation changes,
// with every file the very object it was: same volume, same file index. A recovery recognises the
// run's files by their identity, so a state made of new copies would test nothing. Every file
// that the test makes or the program creates is kept alive in the vault, a folder on the same
// volume, under a name of its own (a hard link); a state is made by linking each object's vault
// file to the names that the state gives it, after its bytes are set to the state's.
#include <windows.h>

#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "disk_model.h"

// Where a state lives: whole folders (the install folder itself among them, so that its absence
// is part of the state) and, in other folders, the entries whose names begin with a prefix.
struct WatchedPlaces {
    std::vector<std::wstring> folders;                                // entries and the folder itself
    std::vector<std::pair<std::wstring, std::wstring>> prefixed;      // folder, name prefix
};

class DiskVault {
public:
    explicit DiskVault(WatchedPlaces places, std::wstring vaultFolder = L"C:\\nelvar-vault");
    ~DiskVault();
    DiskVault(const DiskVault&) = delete;
    DiskVault& operator=(const DiskVault&) = delete;

    // What the watched places hold now, each file kept in the vault.
    DiskState Read(std::string* problem);
    // Keeps the object, a file that has the name now, in the vault.
    void Keep(uint32_t object, const std::wstring& path);
    // Makes the watched places hold exactly the state; false, with the reason, where it cannot.
    // Where the vault knows what they hold (it read them or made them last), only what differs is
    // changed.
    bool Make(const DiskState& state, std::string* problem);
    // What the watched places hold is no longer known (a program is about to change them).
    void Forget() { knownOnDisk_ = false; }
    // The directories whose absence is part of a state (the watched folders).
    std::set<std::wstring> Directories() const;

private:
    std::wstring VaultPath(uint32_t object) const;
    bool Link(const std::wstring& path, uint32_t object, const std::string& bytes, std::string* problem);
    std::vector<std::wstring> Entries(std::string* problem) const;

    using Stamp = std::tuple<DWORD, DWORD, DWORD, DWORD>;  // size and time of the last write
    WatchedPlaces places_;
    std::wstring vault_;
    std::map<uint32_t, std::pair<Stamp, std::string>> known_;  // the bytes of each object as last read
    bool knownOnDisk_ = false;
    DiskState current_;  // what the watched places hold, where known
};
