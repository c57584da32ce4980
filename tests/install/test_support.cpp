#include "test_support.h"


#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "built_payload_files.h"

namespace {

// Ends the test program when the ground a test stands on cannot be prepared: loudly, never as a pass.
[[noreturn]] void StopTest(const std::string& reason)
{
    // The reason is flushed before abort, which ends the process without flushing buffered output.
    std::fprintf(stderr, "installation tests: %s\n", reason.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Only a file that cannot be opened gives nullopt. An empty file gives an empty string.
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's state is false if opening or writing failed, and the trunc flag discards any
    // earlier content first.
    return static_cast<bool>(file);
}

bool FileExists(const std::string& path)
{
    // A path whose attributes cannot be read counts as absent, both here and in DirectoryExists.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A missing or unreadable folder gives an empty list, not a failure.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        // The dot entries are skipped so that RemoveTree never recurses into the folder itself or
        // its parent.
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Sorting lets callers compare listings whatever order the file system returns.
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTree(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Children go first because RemoveDirectoryA removes only an empty directory.
        for (const std::string& name : FolderEntries(path)) RemoveTree(path + "\\" + name);
        RemoveDirectoryA(path.c_str());
    } else {
        // Plain attributes are set first so that a read-only file can be deleted.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

ScratchFolder::ScratchFolder(const std::string& name)
{
    char temporary[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temporary);
    // A length at or above MAX_PATH means the buffer was too small for the path.
    if (length == 0 || length >= MAX_PATH) StopTest("no temporary folder");
    // The process id keeps concurrent test programs apart, and a folder left under the same name
    // is removed before creating it afresh.
    path_ = std::string(temporary) + name + "-" + std::to_string(GetCurrentProcessId());
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr)) StopTest("cannot create " + path_);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

HeldFile::HeldFile(const std::string& path)
{
    // Share mode 0 means no other open of the file succeeds while this handle lives. If the file
    // cannot be opened, the handle is INVALID_HANDLE_VALUE, which Close tolerates.
    handle_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void HeldFile::Close()
{
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

FakeFailureBox* FakeFailureBox::current_ = nullptr;

FakeFailureBox::FakeFailureBox(std::function<int(const BoxCall&)> answer)
    : answer_(std::move(answer)), previous_(FailureMessageBox)
{
    current_ = this;
    // FailureMessageBox takes a plain function, so Show reaches this fake through current_.
    // previous_ is put back by the destructor.
    FailureMessageBox = &FakeFailureBox::Show;
}

FakeFailureBox::~FakeFailureBox()
{
    FailureMessageBox = previous_;
    current_ = nullptr;
}

int FakeFailureBox::Show(const wchar_t* text, uint32_t style, const wchar_t* title, WindowId owner)
{
    const std::wstring wideText = text ? text : L"";
    // A null text or title is recorded as empty. The call is stored in code page 936 and in wide
    // form before the answer runs, so the answer gets the stored record.
    current_->calls_.push_back({Gbk(wideText), wideText, style, Gbk(title ? title : L""), owner});
    return current_->answer_(current_->calls_.back());
}

int Unexpected(const BoxCall& call)
{
    // The answer for tests that expect no box: it fails the test and answers with cancel.
    ADD_FAILURE() << "unexpected box: " << call.text;
    return CancelAnswer;
}

std::string Gbk(const std::wstring& wide)
{
    if (wide.empty()) return "";
    // The first call measures and the second fills. A failed measure gives size 0, which yields an
    // empty string.
    const int size = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string gbk(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), &gbk[0], size, nullptr, nullptr);
    return gbk;
}

std::wstring Wide(const std::string& ansi)
{
    // Each wide character takes at least one byte, so the byte count is room enough. The string is
    // cut to the count converted, and a failure gives an empty string.
    std::wstring wide(ansi.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                                        wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

std::string SystemTextOf(DWORD error)
{
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
    return Gbk(std::wstring(text, length));
}

std::string BuiltPayload(size_t storageIndex)
{
    const auto bytes = ReadWholeFile(BuiltPayloadFiles[storageIndex]);
    // An unreadable payload stops the program, since no installation test means anything without
    // it.
    if (!bytes) StopTest(std::string("cannot read ") + BuiltPayloadFiles[storageIndex]);
    return *bytes;
}

ComApartment::ComApartment()
{
    // Failure stops the program, and the destructor balances a successful call with
    // CoUninitialize.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) StopTest("COM not initialised");
}

ComApartment::~ComApartment() { CoUninitialize(); }

InstallationTest::InstallationTest()
{
    // The install folder and journal are cleared on both construction and destruction, so a test
    // neither meets nor leaves another test's remains.
    RemoveTree("C:\\Program Files\\nelvar");
    DeleteFileA(InstallJournalPath);
    desktop_ = scratch_ / "john.smith";
    if (!CreateDirectoryA(desktop_.c_str(), nullptr)) StopTest("cannot create " + desktop_);
    desktopOverride_.emplace(Wide(desktop_));
}

InstallationTest::~InstallationTest()
{
    desktopOverride_.reset();
    RemoveTree("C:\\Program Files\\nelvar");
    DeleteFileA(InstallJournalPath);
}

std::string InstallationTest::InstalledFile(const std::string& name) const
{
    return InstallFolder + "\\" + name;
}

const size_t* InstallOrder(bool chinese)
{
    // Both orders list six storage indices. The Chinese order has index 6 in second place where
    // the English order has 1, and the rest are alike.
    static const size_t chineseOrder[] = {0, 6, 2, 3, 4, 5};
    static const size_t englishOrder[] = {0, 1, 2, 3, 4, 5};
    return chinese ? chineseOrder : englishOrder;
}

