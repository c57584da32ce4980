// A link is a link by its reparse tag. Windows compresses files (WOF), deduplicates them, keeps
// cloud files' placeholders and app execution aliases behind reparse points too; only a tag
// whose name surrogate bit is set stands for another named entity. Wine's Unix links carry no
// tag and cannot be made from a Windows program here (FSCTL_SET_REPARSE_POINT is not supported),
// so the decision is checked as a table of the tags Windows documents; that a Unix link is
// still refused is ui_link_tests' case.
#include <gtest/gtest.h>

#include <windows.h>

#include "install/transaction/owned_file.h"

TEST(LeadsElsewhere, OnlyANameSurrogateTagOfAReparsePointLeadsElsewhere)
{
    // The tags' values as the protocol documentation of file system control codes lists them
    // (reparse tags); whether each stands for another named entity, as each is described there.
    struct Case { const char* tag; DWORD value; bool elsewhere; };
    const Case cases[] = {
        {"IO_REPARSE_TAG_MOUNT_POINT (junctions, mounted folders)", 0xA0000003, true},
        {"IO_REPARSE_TAG_SYMLINK", 0xA000000C, true},
        {"IO_REPARSE_TAG_LX_SYMLINK (a Linux symbolic link under WSL)", 0xA000001D, true},
        {"IO_REPARSE_TAG_GLOBAL_REPARSE (a named pipe's link)", 0xA0000019, true},
        {"IO_REPARSE_TAG_WCI_LINK (a container's link)", 0xA0000027, true},
        {"IO_REPARSE_TAG_SOLUTIONSOFT (a third party's name surrogate)", 0x2000000D, true},
        {"IO_REPARSE_TAG_WOF (compact OS, compact /exe)", 0x80000017, false},
        {"IO_REPARSE_TAG_DEDUP (data deduplication)", 0x80000013, false},
        {"IO_REPARSE_TAG_CLOUD (a cloud file's placeholder)", 0x9000001A, false},
        {"IO_REPARSE_TAG_CLOUD_1", 0x9000101A, false},
        {"IO_REPARSE_TAG_CLOUD_F", 0x9000F01A, false},
        {"IO_REPARSE_TAG_ONEDRIVE", 0x80000021, false},
        {"IO_REPARSE_TAG_APPEXECLINK (an app execution alias)", 0x8000001B, false},
        {"IO_REPARSE_TAG_PROJFS (a projected file)", 0x9000001C, false},
        {"IO_REPARSE_TAG_SIS (single-instance storage)", 0x80000007, false},
        {"IO_REPARSE_TAG_HSM (hierarchical storage)", 0xC0000004, false},
        {"IO_REPARSE_TAG_WIM (a file of a mounted image)", 0x80000008, false},
        {"IO_REPARSE_TAG_NFS", 0x80000014, false},
        {"IO_REPARSE_TAG_AF_UNIX (a Unix socket)", 0x80000023, false},
        {"IO_REPARSE_TAG_UTIXO_HSM (a third party's storage manager)", 0x0000002C, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(LeadsElsewhere(FILE_ATTRIBUTE_REPARSE_POINT, c.value), c.elsewhere);
        EXPECT_EQ(LeadsElsewhere(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, c.value), c.elsewhere);
        // Without the reparse attribute the tag means nothing.
        EXPECT_FALSE(LeadsElsewhere(FILE_ATTRIBUTE_NORMAL, c.value));
        EXPECT_FALSE(LeadsElsewhere(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, c.value));
    }
    // What Wine reports for a Unix link and for a plain file: no reparse point at all.
    EXPECT_FALSE(LeadsElsewhere(FILE_ATTRIBUTE_ARCHIVE, 0));
}
