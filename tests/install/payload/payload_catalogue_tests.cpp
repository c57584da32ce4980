// The payload catalogue: the seven embedded files, their order, their bytes, and the install
// list of each language.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "built_payload_files.h"
#include "install/damage_check/crc32c.h"
#include "install/payload/payload_catalogue.h"
#include "test_support.h"

namespace {

// Copies an entry's bytes into a std::string so they can be compared with the built file by value.
// The view's length, not a terminator, bounds the copy, so zero bytes inside a file are kept.
std::string BytesOf(const PayloadEntry& entry)
{
    const ByteView view = entry.Bytes();
    return std::string(reinterpret_cast<const char*>(view.bytes), view.length);
}

}  // namespace

TEST(PayloadCatalogue, HoldsTheSevenFilesInStorageOrder)
{
    struct Expected { const wchar_t* name; PayloadUse use; };
    const Expected expected[PayloadEntryCount] = {
        {L"Corvex.exe", PayloadUse::Both},      {L"nelvar.exe", PayloadUse::EnglishOnly},
        {L"Lumbra.dll", PayloadUse::Both},      {L"Fenwy.dll", PayloadUse::Both},
        {L"Pellot.png", PayloadUse::Both},      {L"Pellot2.jpg", PayloadUse::Both},
        {L"nelvar.exe", PayloadUse::ChineseOnly},
    };
    // The built-file list must hold exactly one path per catalogue entry before both are indexed
    // by i. ASSERT stops the test here, so a shorter list is never read past its end.
    ASSERT_EQ(sizeof(BuiltPayloadFiles) / sizeof(BuiltPayloadFiles[0]), PayloadEntryCount);
    for (uint32_t i = 0; i < PayloadEntryCount; ++i) {
        // Messages count entries from one, so index 0 is reported as "entry 1".
        EXPECT_STREQ(PayloadCatalogue[i].name, expected[i].name) << "entry " << i + 1;
        EXPECT_EQ(PayloadCatalogue[i].use, expected[i].use) << "entry " << i + 1;
    }
}

TEST(PayloadCatalogue, EachEntryIsTheBuiltFileByteForByte)
{
    for (uint32_t i = 0; i < PayloadEntryCount; ++i) {
        const std::string built = BuiltPayload(i);
        EXPECT_GT(built.size(), 0u) << BuiltPayloadFiles[i];
        EXPECT_EQ(PayloadCatalogue[i].Bytes().length, built.size()) << BuiltPayloadFiles[i];
        EXPECT_TRUE(BytesOf(PayloadCatalogue[i]) == built) << BuiltPayloadFiles[i] << " differs";
    }
}

TEST(PayloadCatalogue, BytesStayInTheExecutablesReadOnlyData)
{
    const HMODULE program = GetModuleHandleW(nullptr);
    for (uint32_t i = 0; i < PayloadEntryCount; ++i) {
        MEMORY_BASIC_INFORMATION memory = {};
        // VirtualQuery describes the memory region holding the entry's first byte. A zero return
        // leaves memory unfilled, so the checks below would mean nothing; that is why this is an
        // ASSERT.
        ASSERT_NE(VirtualQuery(PayloadCatalogue[i].begin, &memory, sizeof(memory)), 0u);
        // An allocation base equal to the running executable's module handle puts the bytes inside
        // its loaded image, not in a copy made at run time.
        EXPECT_EQ(memory.AllocationBase, static_cast<void*>(program)) << "entry " << i + 1 << " is not in the image";
        // Exactly PAGE_READONLY is required, so read-write and executable pages fail alike.
        EXPECT_EQ(memory.Protect, static_cast<DWORD>(PAGE_READONLY)) << "entry " << i + 1 << " is writable";
    }
}

TEST(PayloadCatalogue, TheTwoMainProgramsDifferOnlyInContent)
{
    // Entries 1 and 6 are the English and Chinese main programs. They share a name and must differ
    // in bytes, so a build that packs the same file twice fails here.
    EXPECT_STREQ(PayloadCatalogue[1].name, PayloadCatalogue[6].name);
    EXPECT_NE(BytesOf(PayloadCatalogue[1]), BytesOf(PayloadCatalogue[6]));
}

TEST(PayloadCatalogue, Pellot2IsPngDataUnderAJpgName)
{
    const std::string bytes = BytesOf(PayloadCatalogue[5]);
    ASSERT_GE(bytes.size(), 8u);
    // Only the leading eight-byte PNG signature decides the format; the .jpg ending of the name
    // plays no part.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(InstallList, GivesSixEntriesInInstallOrderWithTheMainProgramOfTheLanguage)
{
    struct Case { InstallLanguage language; uint32_t mainProgramEntry; PayloadUse excluded; };
    const Case cases[] = {
        {InstallLanguage::Chinese, 6, PayloadUse::EnglishOnly},
        {InstallLanguage::English, 1, PayloadUse::ChineseOnly},
    };
    const wchar_t* const order[InstallFileCount] = {L"Corvex.exe", L"nelvar.exe", L"Lumbra.dll",
                                                    L"Fenwy.dll",  L"Pellot.png", L"Pellot2.jpg"};
    for (const Case& c : cases) {
        const PayloadEntry* const* list = InstallList(c.language);
        // Comparing the pointers from two calls requires InstallList to return the same array
        // every time, not a fresh one per call.
        EXPECT_EQ(list, InstallList(c.language)) << "the list is not the same on every call";
        for (uint32_t i = 0; i < InstallFileCount; ++i) {
            EXPECT_STREQ(list[i]->name, order[i]);
            EXPECT_NE(list[i]->use, c.excluded) << Gbk(list[i]->name);
            // With the next check, every pointer must lie in [&PayloadCatalogue[0],
            // &PayloadCatalogue[PayloadEntryCount]). The list therefore refers to the catalogue's
            // own entries, not to copies of them.
            EXPECT_GE(list[i], &PayloadCatalogue[0]) << "not an entry of the catalogue";
            EXPECT_LT(list[i], &PayloadCatalogue[PayloadEntryCount]) << "not an entry of the catalogue";
        }
        // Slot 1 is the language's main program: entry 6 for Chinese and entry 1 for English, as
        // the cases table gives.
        EXPECT_EQ(list[1], &PayloadCatalogue[c.mainProgramEntry]);
    }
}

TEST(InstallPath, JoinsTheFixedInstallDirectoryAndTheName)
{
    EXPECT_STREQ(InstallRoot, L"C:\\Program Files\\nelvar");
    // The name follows a single backslash after the root, whose own text ends without one.
    EXPECT_STREQ(InstallPath(MainProgramName).Chars(), L"C:\\Program Files\\nelvar\\nelvar.exe");
    EXPECT_STREQ(InstallPath(L"Pellot2.jpg").Chars(), L"C:\\Program Files\\nelvar\\Pellot2.jpg");
}

// The value that the build recorded for each file is the CRC-32C of the built file, computed here
// with the tables (which the CRC-32C tests hold against published values).
TEST(PayloadCatalogue, EachEntryCarriesTheCrc32cOfItsBuiltFile)
{
    for (uint32_t i = 0; i < PayloadEntryCount; ++i) {
        const std::string built = BuiltPayload(i);
        // The table engine runs from a start value of 0 over the whole built file in one call.
        // Every entry's stored value must equal the result.
        const uint32_t crc = Crc32cUpdateWith(Crc32cEngine::Table, 0, reinterpret_cast<const unsigned char*>(built.data()),
                                              static_cast<uint32_t>(built.size()));
        EXPECT_EQ(PayloadCatalogue[i].crc32c, crc) << "entry " << i + 1 << ": " << BuiltPayloadFiles[i];
    }
    // Two entries with other bytes have other values (the two builds of the main program).
    EXPECT_NE(PayloadCatalogue[1].crc32c, PayloadCatalogue[6].crc32c);
}
