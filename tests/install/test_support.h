#pragma once
// Helpers of the installation tests: files read and written whole, a scratch folder that goes
// away with the test, a stand-in for the failure box, and the installation's own cleanup.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop_folder.h"
#include "install/procedure/failure_box.h"

std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Names of the folder's entries, sorted; "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);

// A new, empty folder under the temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name = "nelvar-install-tests");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Removes a folder and everything in it; read-only files too.
void RemoveTree(const std::string& path);

// A file opened without any sharing, so that nobody else can open, delete or replace it.
class HeldFile {
public:
    explicit HeldFile(const std::string& path);
    ~HeldFile() { Close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// One box that the installation asked for.
struct BoxCall {
    std::string text;  // GBK: characters that GBK cannot spell are '?'
    std::wstring wideText;
    uint32_t style;
    std::string title;  // GBK
    WindowId owner;
};

// Puts itself in the place of the failure box for its lifetime: records each box and answers
// with what the answer function returns for it.
class FakeFailureBox {
public:
    explicit FakeFailureBox(std::function<int(const BoxCall&)> answer);
    ~FakeFailureBox();
    FakeFailureBox(const FakeFailureBox&) = delete;
    FakeFailureBox& operator=(const FakeFailureBox&) = delete;
    const std::vector<BoxCall>& Calls() const { return calls_; }

private:
    static int Show(const wchar_t* text, uint32_t style, const wchar_t* title, WindowId owner);
    static FakeFailureBox* current_;
    std::function<int(const BoxCall&)> answer_;
    std::vector<BoxCall> calls_;
    MessageBoxFunction previous_;
};

// The answer where no box is expected: the test fails, naming the box, and the answer is Cancel.
int Unexpected(const BoxCall& call);

// Whether the text holds the part.
inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// UTF-16 text as GBK, and ANSI text as UTF-16.
std::string Gbk(const std::wstring& wide);
std::wstring Wide(const std::string& ansi);

// The system's text for a Win32 error, as GBK, without its line break.
std::string SystemTextOf(DWORD error);

// The payload file that the build made for a storage-order entry (0 .. 6), read whole.
std::string BuiltPayload(size_t storageIndex);

// Initialises COM on the test's thread as a single-threaded apartment, as start-up does.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// Where a run's journal lives while it lasts: beside the install directory.
constexpr const char* InstallJournalPath = "C:\\Program Files\\nelvar.setup-journal";

// The install directory, and the six names of an installation in it, in install order.
inline const std::string InstallFolder = "C:\\Program Files\\nelvar";
const char* const InstalledNames[] = {"Corvex.exe", "nelvar.exe", "Lumbra.dll", "Fenwy.dll", "Pellot.png", "Pellot2.jpg"};

// The install directory and the desktop of one installation test: the install directory is
// removed before and after, the desktop is a scratch folder with a dot in its path.
class InstallationTest : public ::testing::Test {
protected:
    InstallationTest();
    ~InstallationTest() override;
    std::string InstalledFile(const std::string& name) const;
    std::string DesktopShortcut() const { return desktop_ + "\\nelvar.lnk"; }

    ComApartment apartment_;
    ScratchFolder scratch_{"nelvar-installation-tests"};
    std::string desktop_;
    std::optional<DesktopFolderOverride> desktopOverride_;
};

// Storage-order index of each file of an installation, in install order.
const size_t* InstallOrder(bool chinese);
