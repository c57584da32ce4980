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
#include "install/payload_catalogue.h"
#include "install/digest_thread.h"
#include "install/install_procedure.h"
#include "install/payload_digest.h"
#include "install/sha256_instructions.h"
#include "test_support.h"

namespace {

// Copies an entry's bytes by its view's length, so any zero bytes inside are kept and the result
// compares by value with the built file.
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
    // One built path per catalogue entry is required before i indexes both arrays; the ASSERT ends
    // the test before any out-of-range read.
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
        // A zero return means the address could not be described, and the checks on memory would
        // be meaningless.
        ASSERT_NE(VirtualQuery(PayloadCatalogue[i].begin, &memory, sizeof(memory)), 0u);
        // The region must belong to the running executable's own image, identified by its module
        // handle.
        EXPECT_EQ(memory.AllocationBase, static_cast<void*>(program)) << "entry " << i + 1 << " is not in the image";
        EXPECT_EQ(memory.Protect, static_cast<DWORD>(PAGE_READONLY)) << "entry " << i + 1 << " is writable";
    }
}

TEST(PayloadCatalogue, TheTwoMainProgramsDifferOnlyInContent)
{
    // Same name, different bytes: the English and Chinese main programs must be two distinct files
    // in the catalogue.
    EXPECT_STREQ(PayloadCatalogue[1].name, PayloadCatalogue[6].name);
    EXPECT_NE(BytesOf(PayloadCatalogue[1]), BytesOf(PayloadCatalogue[6]));
}

TEST(PayloadCatalogue, Pellot2IsPngDataUnderAJpgName)
{
    const std::string bytes = BytesOf(PayloadCatalogue[5]);
    ASSERT_GE(bytes.size(), 8u);
    // The bytes must begin with the eight-byte PNG signature whatever the name's ending says.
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
        // Pointer equality across two calls requires one fixed array per language.
        EXPECT_EQ(list, InstallList(c.language)) << "the list is not the same on every call";
        for (uint32_t i = 0; i < InstallFileCount; ++i) {
            EXPECT_STREQ(list[i]->name, order[i]);
            EXPECT_NE(list[i]->use, c.excluded) << list[i]->name;
            // With the next check, each pointer must fall inside the catalogue array, so the list
            // holds the catalogue's entries and not copies.
            EXPECT_GE(list[i], &PayloadCatalogue[0]) << "not an entry of the catalogue";
            EXPECT_LT(list[i], &PayloadCatalogue[PayloadEntryCount]) << "not an entry of the catalogue";
        }
        // The main program always takes slot 1: catalogue entry 6 for Chinese and entry 1 for
        // English.
        EXPECT_EQ(list[1], &PayloadCatalogue[c.mainProgramEntry]);
    }
}

TEST(InstallPath, JoinsTheFixedInstallDirectoryAndTheName)
{
    EXPECT_STREQ(InstallRoot, "C:\\Program Files\\nelvar");
    // The name is joined to the root with one backslash.
    EXPECT_STREQ(InstallPath(MainProgramName).Bytes(), "C:\\Program Files\\nelvar\\nelvar.exe");
    EXPECT_STREQ(InstallPath("Pellot2.jpg").Bytes(), "C:\\Program Files\\nelvar\\Pellot2.jpg");
}

namespace {

// Writes two lowercase hex digits per byte, high four bits first. For example, the bytes 0xab 0x01
// give "ab01"; the comma expression appends both digits in one loop step.
std::string Hex(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) hex += digits[bytes[i] >> 4], hex += digits[bytes[i] & 15];
    return hex;
}

std::vector<ByteView> ViewsOf(const std::vector<std::string>& arrays)
{
    std::vector<ByteView> views;
    for (const std::string& bytes : arrays) {
        // Each view points into a string of arrays without owning it. The views are valid only
        // while arrays lives unchanged, and each size is narrowed to uint32_t.
        views.push_back({reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    }
    return views;
}

// Hashes the arrays, in order, as one message with the given engine, by default the one the
// program itself would pick. An error is reported through EXPECT; the zeroed digest's hex is still
// returned, so the caller's comparison fails as well.
std::string DigestOf(const std::vector<std::string>& arrays, DigestEngine engine = PreferredDigestEngine())
{
    const std::vector<ByteView> views = ViewsOf(arrays);
    unsigned char digest[DigestLength] = {};
    const ErrorCode error = ComputeDigestWith(engine, views.data(), static_cast<uint32_t>(views.size()), digest);
    EXPECT_EQ(error, NoError);
    return Hex(digest, DigestLength);
}

// The engines this processor can run: the system's always, its own where it has SHA instructions.
std::vector<DigestEngine> EnginesHere()
{
    // CNG is always listed. The processor engine is added only when ProcessorHasShaInstructions
    // reports the instructions, so it is never called where it cannot run.
    std::vector<DigestEngine> engines = {DigestEngine::SystemCng};
    if (ProcessorHasShaInstructions()) engines.push_back(DigestEngine::ProcessorInstructions);
    return engines;
}

const char* NameOf(DigestEngine engine)
{
    // Used only in failure messages; any engine other than SystemCng is named after the SHA
    // instructions.
    return engine == DigestEngine::SystemCng ? "CNG" : "SHA instructions";
}

// FIPS 180-2, appendix B, and the empty message.
struct KnownDigest {
    const char* what;
    std::vector<std::string> arrays;
    const char* digest;
};
std::vector<KnownDigest> StandardsExamples()
{
    // The million 'a' bytes are later cut into 1, 62, 131072 and 868865 bytes. The first two
    // pieces end at byte 63, one short of a 64-byte block, and the others start in the middle of a
    // block.
    const std::string million(1000000, 'a');
    // Each split case has the same digest as its unsplit twin. Where the arrays are cut, even
    // around an empty array, must not change the result.
    return {
        {"no bytes", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", {"abc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"},
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"the same in three arrays, an empty one among them", {"abcdbcdecdefdefgefgh", "", "fghighijhijkijkljklmklmnlmnomnopnopq"},
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million times a", {million}, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"a million times a, cut at odd places",
         {million.substr(0, 1), million.substr(1, 62), million.substr(63, 131072), million.substr(131135)},
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

}  // namespace

TEST(ComputeDigest, GivesTheSha256OfTheStandardsExamplesWithEachEngine)
{
    // The preferred engine must be the processor's exactly when it has SHA instructions, and CNG
    // otherwise.
    EXPECT_EQ(PreferredDigestEngine(),
              ProcessorHasShaInstructions() ? DigestEngine::ProcessorInstructions : DigestEngine::SystemCng);
    // The run does not fail on such a machine; the printed line records that only CNG was checked.
    if (!ProcessorHasShaInstructions()) std::printf("This processor has no SHA instructions: only CNG is checked.\n");
    for (DigestEngine engine : EnginesHere()) {
        for (const KnownDigest& c : StandardsExamples()) {
            EXPECT_EQ(DigestOf(c.arrays, engine), c.digest) << NameOf(engine) << ": " << c.what;
        }
    }
}

// Every way the padding can fall (the last block with 0 to 63 bytes, the length field in the
// same block or the next) and arrays that split blocks: the program's own engine gives what the
// system's gives.
TEST(ComputeDigest, TheProcessorsInstructionsAgreeWithCngOverEveryBlockBoundary)
{
    // Without the instructions there is nothing to compare, so the test is skipped, not passed.
    if (!ProcessorHasShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
    std::string bytes;
    // A fixed 300-byte pattern, identical on every run, feeds both engines the same input. Lengths
    // 0 through 300 reach every remainder modulo 64 and messages of up to five blocks.
    for (uint32_t i = 0; i < 300; ++i) bytes += static_cast<char>((i * 167 + 13) & 0xff);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::string message = bytes.substr(0, length);
        const std::string expected = DigestOf({message}, DigestEngine::SystemCng);
        EXPECT_EQ(DigestOf({message}, DigestEngine::ProcessorInstructions), expected) << length << " bytes";
        // The cut falls at 7/11 of the length, rounded down: 300 bytes are cut after 190, and 11
        // after 7. Below 2 bytes the first piece is empty, and at 0 bytes both pieces are.
        const size_t cut = length * 7 / 11;
        EXPECT_EQ(DigestOf({message.substr(0, cut), message.substr(cut)}, DigestEngine::ProcessorInstructions), expected)
            << length << " bytes cut after " << cut;
    }
}

TEST(DigestThread, RunsWhereTheProcessorHasShaInstructionsAndGivesEachDigestItWasHanded)
{
    DigestThread thread;
    // The thread must run exactly where the processor has SHA instructions; elsewhere it is not
    // started and the rest of the test is skipped.
    ASSERT_EQ(thread.Running(), ProcessorHasShaInstructions());
    if (!thread.Running()) GTEST_SKIP() << "this processor has no SHA instructions";
    unsigned char digest[DigestLength] = {};
    // Wait reports false when no bytes were handed over.
    EXPECT_FALSE(thread.Wait(digest)) << "a wait with nothing handed over";

    const std::string million(1000000, 'a');
    const std::string bytes = "abc";
    struct Case {
        const char* what;
        std::vector<std::string> arrays;
        const char* digest;
    };
    const Case cases[] = {
        {"a million times a", {million}, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"abc", {bytes}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"a million times a in two arrays", {million.substr(0, 99999), million.substr(99999)},
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    uint32_t given = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ByteView> views = ViewsOf(c.arrays);
        ASSERT_TRUE(thread.Start(views.data(), static_cast<uint32_t>(views.size())));
        // While a digest is handed over and not yet taken, Start refuses another. The first
        // digest, checked next, must come out unchanged by the refused call.
        EXPECT_FALSE(thread.Start(views.data(), 1)) << "a second digest handed over before the first was taken";
        ASSERT_TRUE(thread.Wait(digest));
        EXPECT_EQ(Hex(digest, DigestLength), c.digest);
        // The count rises by one per case, reaching 1, 2 and 3; the refused Start adds nothing.
        EXPECT_EQ(thread.DigestsGiven(), ++given);
    }
}

TEST(DigestThread, IsStartedOnlyWhereOneOfTheLanguagesFilesIsLargeEnough)
{
    // Constructed with false, the thread does not run on any processor.
    EXPECT_FALSE(DigestThread(false).Running());
    // From the built files themselves: the storage entries each language installs.
    struct Installation {
        InstallLanguage language;
        std::vector<uint32_t> entries;
    };
    // English installs entries 0 to 5, and Chinese the same with entry 6, its own main program, in
    // place of entry 1.
    const Installation installations[] = {{InstallLanguage::English, {0, 1, 2, 3, 4, 5}},
                                          {InstallLanguage::Chinese, {0, 6, 2, 3, 4, 5}}};
    for (const Installation& installation : installations) {
        bool large = false;
        // A language pays exactly when at least one of its built files reaches 256 KiB (262144
        // bytes); if all are smaller, the thread must stay off.
        for (uint32_t entry : installation.entries) large = large || BuiltPayload(entry).size() >= 256 * 1024;
        EXPECT_EQ(DigestThreadPays(installation.language), large);
    }
}

// The thread must be done with the bytes when it ends: they are released right after, and a
// thread still reading them would end the whole process with an access violation.
TEST(DigestThread, EndsOnlyOnceItIsDoneWithTheBytesItWasHanded)
{
    // 64 MiB is 67108864 bytes, enough that the digest is still running when the thread is
    // destroyed.
    const uint32_t size = 64 * 1024 * 1024;  // some 50 ms of digest
    auto* bytes = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(bytes, nullptr);
    // Touches each 4096-byte page once, writing the low eight bits of its page index, so every
    // page holds written data.
    for (uint32_t i = 0; i < size; i += 4096) bytes[i] = static_cast<unsigned char>(i >> 12);
    const ByteView view = {bytes, size};
    {
        DigestThread thread;
        if (!thread.Running()) {
            VirtualFree(bytes, 0, MEM_RELEASE);
            GTEST_SKIP() << "this processor has no SHA instructions";
        }
        ASSERT_TRUE(thread.Start(&view, 1));
    }
    // The release comes only after the destructor has returned. A thread still reading would now
    // touch freed pages.
    ASSERT_TRUE(VirtualFree(bytes, 0, MEM_RELEASE));
    // 200 ms, about four times the digest's stated length, gives a thread that outlived its
    // destructor time to fault and end the process before the test finishes.
    Sleep(200);
}

TEST(PayloadCatalogue, EachEntryCarriesTheDigestThatPayloadSha256ListsAndItsBytesHaveIt)
{
    const std::optional<std::string> sums = ReadWholeFile(BuiltPayloadSums);
    ASSERT_TRUE(sums.has_value()) << BuiltPayloadSums;
    std::vector<std::string> listed;
    // Takes the first 64 characters of each line as that entry's hex digest, in storage order. A
    // newline at the very end leaves start equal to the size, so no empty line is added; a blank
    // line in the middle would add an entry and fail the count.
    size_t start = 0;
    while (start < sums->size()) {
        const size_t end = sums->find('\n', start);
        listed.push_back(sums->substr(start, 64));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The list must name exactly one digest per catalogue entry before it is indexed below.
    ASSERT_EQ(listed.size(), PayloadEntryCount) << *sums;
    for (uint32_t i = 0; i < PayloadEntryCount; ++i) {
        // The digest stored in the catalogue must match the list, and the built file, hashed with
        // the preferred engine, must match it too: catalogue, list and bytes all agree.
        EXPECT_EQ(Hex(PayloadCatalogue[i].digest, DigestLength), listed[i]) << "entry " << i + 1;
        EXPECT_EQ(DigestOf({BuiltPayload(i)}), listed[i]) << "entry " << i + 1 << ": " << BuiltPayloadFiles[i];
    }
}
