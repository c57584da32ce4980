// The payload catalogue: the seven embedded files, their order, their bytes, and the install
// list of each language.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "built_payload_files.h"
#include "install/payload_catalogue.h"
#include "install/payload_digest.h"
#include "test_support.h"

namespace {

std::string BytesOf(const PayloadEntry& entry)
{
    const ByteView view = entry.Bytes();
    return std::string(reinterpret_cast<const char*>(view.bytes), view.length);
}

}  // namespace

TEST(PayloadCatalogue, HoldsTheSevenFilesInStorageOrder)
{
    struct Expected { const char* name; PayloadUse use; };
    const Expected expected[PayloadEntryCount] = {
        {"Corvex.exe", PayloadUse::Both},      {"nelvar.exe", PayloadUse::EnglishOnly},
        {"Lumbra.dll", PayloadUse::Both},      {"Fenwy.dll", PayloadUse::Both},
        {"Pellot.png", PayloadUse::Both},      {"Pellot2.jpg", PayloadUse::Both},
        {"nelvar.exe", PayloadUse::ChineseOnly},
    };
    ASSERT_EQ(sizeof(BuiltPayloadFiles) / sizeof(BuiltPayloadFiles[0]), PayloadEntryCount);
    for (uint32_t i = 0; i < PayloadEntryCount; ++i) {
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
        ASSERT_NE(VirtualQuery(PayloadCatalogue[i].begin, &memory, sizeof(memory)), 0u);
        EXPECT_EQ(memory.AllocationBase, static_cast<void*>(program)) << "entry " << i + 1 << " is not in the image";
        EXPECT_EQ(memory.Protect, static_cast<DWORD>(PAGE_READONLY)) << "entry " << i + 1 << " is writable";
    }
}

TEST(PayloadCatalogue, TheTwoMainProgramsDifferOnlyInContent)
{
    EXPECT_STREQ(PayloadCatalogue[1].name, PayloadCatalogue[6].name);
    EXPECT_NE(BytesOf(PayloadCatalogue[1]), BytesOf(PayloadCatalogue[6]));
}

TEST(PayloadCatalogue, Pellot2IsPngDataUnderAJpgName)
{
    const std::string bytes = BytesOf(PayloadCatalogue[5]);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(InstallList, GivesSixEntriesInInstallOrderWithTheMainProgramOfTheLanguage)
{
    struct Case { InstallLanguage language; uint32_t mainProgramEntry; PayloadUse excluded; };
    const Case cases[] = {
        {InstallLanguage::Chinese, 6, PayloadUse::EnglishOnly},
        {InstallLanguage::English, 1, PayloadUse::ChineseOnly},
    };
    const char* const order[InstallFileCount] = {"Corvex.exe", "nelvar.exe", "Lumbra.dll",
                                                 "Fenwy.dll",  "Pellot.png", "Pellot2.jpg"};
    for (const Case& c : cases) {
        const PayloadEntry* const* list = InstallList(c.language);
        EXPECT_EQ(list, InstallList(c.language)) << "the list is not the same on every call";
        for (uint32_t i = 0; i < InstallFileCount; ++i) {
            EXPECT_STREQ(list[i]->name, order[i]);
            EXPECT_NE(list[i]->use, c.excluded) << list[i]->name;
            EXPECT_GE(list[i], &PayloadCatalogue[0]) << "not an entry of the catalogue";
            EXPECT_LT(list[i], &PayloadCatalogue[PayloadEntryCount]) << "not an entry of the catalogue";
        }
        EXPECT_EQ(list[1], &PayloadCatalogue[c.mainProgramEntry]);
    }
}

TEST(InstallPath, JoinsTheFixedInstallDirectoryAndTheName)
{
    EXPECT_STREQ(InstallRoot, "C:\\Program Files\\nelvar");
    EXPECT_STREQ(InstallPath(MainProgramName).Bytes(), "C:\\Program Files\\nelvar\\nelvar.exe");
    EXPECT_STREQ(InstallPath("Pellot2.jpg").Bytes(), "C:\\Program Files\\nelvar\\Pellot2.jpg");
}

namespace {

std::string Hex(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) hex += digits[bytes[i] >> 4], hex += digits[bytes[i] & 15];
    return hex;
}

std::string DigestOf(const std::vector<std::string>& arrays)
{
    std::vector<ByteView> views;
    for (const std::string& bytes : arrays) {
        views.push_back({reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    }
    unsigned char digest[DigestLength] = {};
    const ErrorCode error = ComputeDigest(views.data(), static_cast<uint32_t>(views.size()), digest);
    EXPECT_EQ(error, NoError);
    return Hex(digest, DigestLength);
}

}  // namespace

TEST(ComputeDigest, GivesTheSha256OfTheStandardsExamples)
{
    // FIPS 180-2, appendix B, and the empty message.
    const std::string million(1000000, 'a');
    struct Case { const char* what; std::vector<std::string> arrays; const char* digest; };
    const Case cases[] = {
        {"no bytes", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", {"abc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"},
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"the same in three arrays, an empty one among them", {"abcdbcdecdefdefgefgh", "", "fghighijhijkijkljklmklmnlmnomnopnopq"},
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million times a", {million}, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(DigestOf(c.arrays), c.digest) << c.what;
}

TEST(PayloadCatalogue, EachEntryCarriesTheDigestThatPayloadSha256ListsAndItsBytesHaveIt)
{
    const std::optional<std::string> sums = ReadWholeFile(BuiltPayloadSums);
    ASSERT_TRUE(sums.has_value()) << BuiltPayloadSums;
    std::vector<std::string> listed;
    size_t start = 0;
    while (start < sums->size()) {
        const size_t end = sums->find('\n', start);
        listed.push_back(sums->substr(start, 64));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(listed.size(), PayloadEntryCount) << *sums;
    for (uint32_t i = 0; i < PayloadEntryCount; ++i) {
        EXPECT_EQ(Hex(PayloadCatalogue[i].digest, DigestLength), listed[i]) << "entry " << i + 1;
        EXPECT_EQ(DigestOf({BuiltPayload(i)}), listed[i]) << "entry " << i + 1 << ": " << BuiltPayloadFiles[i];
    }
}
