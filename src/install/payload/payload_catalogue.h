#pragma once
// The files the setup program installs, carried inside its own executable. The bytes stay
// where the executable holds them; every view points into its read-only data.
//
// This folder owns what an installation writes and where: the stored files, the six of each
// language, the fixed install directory and the paths in it. Every other part of the
// installation stands on it; it uses none of them, only common/ and the CRC-32Cs that the build
// recorded (payload_checksums.h), and it opens, writes and shows nothing.
#include <cstdint>

#include "common/wide_text.h"

enum class InstallLanguage : uint8_t { Chinese, English };

// Which installations write an entry.
enum class PayloadUse : uint8_t { Both, ChineseOnly, EnglishOnly };

// A read-only view of bytes held elsewhere.
struct ByteView {
    const unsigned char* bytes;
    uint32_t length;
};

struct PayloadEntry {
    const wchar_t* name;  // the file name inside the install directory
    const unsigned char* begin;
    const unsigned char* end;  // one past the last byte
    PayloadUse use;
    // The CRC-32C of the file as it was built, recorded by the build from the built file: what
    // each written file is checked against, so that a setup program damaged on its way never
    // installs a damaged file.
    uint32_t crc32c;

    ByteView Bytes() const { return {begin, static_cast<uint32_t>(end - begin)}; }
};

constexpr uint32_t PayloadEntryCount = 7;
constexpr uint32_t InstallFileCount = 6;

// The seven entries in storage order: Corvex.exe, nelvar.exe (English), Lumbra.dll, Fenwy.dll,
// Pellot.png, Pellot2.jpg, nelvar.exe (Simplified Chinese).
extern const PayloadEntry PayloadCatalogue[PayloadEntryCount];

// The six entries that an installation writes, in install order: Corvex.exe, the main program
// of the language, Lumbra.dll, Fenwy.dll, Pellot.png, Pellot2.jpg. The same array on every call.
const PayloadEntry* const* InstallList(InstallLanguage language);

// The install directory is fixed, whatever the system's program-files folder is. Paths are held
// in UTF-16 from here to the system calls that take them.
constexpr const wchar_t* InstallRoot = L"C:\\Program Files\\nelvar";
constexpr const wchar_t* MainProgramName = L"nelvar.exe";

// The install directory, a backslash and the file name.
WideText InstallPath(const wchar_t* fileName);
