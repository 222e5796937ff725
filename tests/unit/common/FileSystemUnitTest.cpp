/*
 * Checks the file-system helpers against a real temporary directory. ProgramDirectory must return
 * the folder that holds the test executable, ending in '/'. ReplaceFileAtomically must swap in new
 * contents, keep the permission bits and leave nothing else beside the file. It must throw a
 * runtime_error when the file or its directory is read-only, or when the directory is missing, and
 * the old contents must survive.
 */
#include "FileSystemUnit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(FileSystem, ProgramDirectoryIsTheExecutablesWithItsSeparator) {
    std::string dir = ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(dir + "common_unit_tests"));
}

TEST(FileSystem, ReplaceLeavesNoTemporaryFileAndKeepsTheMode) {
    TTempDir dir;
    dir.Write("a.ini", "old");
    ::chmod(dir.File("a.ini").c_str(), 0640);
    ReplaceFileAtomically(dir.File("a.ini"), "new");
    EXPECT_EQ(dir.Read("a.ini"), "new");
    struct stat st {};
    ::stat(dir.File("a.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Exactly one entry may remain, so no temporary file is left next to the replaced one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(FileSystem, ReplaceRefusesReadOnlyFilesAndDirectoriesNamingTheFile) {
    TTempDir dir;
    dir.Write("ro.ini", "keep");
    ::chmod(dir.File("ro.ini").c_str(), 0444);
    EXPECT_THROW(
        {
            try {
                ReplaceFileAtomically(dir.File("ro.ini"), "x");
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(dir.File("ro.ini")), std::string::npos);
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(dir.Read("ro.ini"), "keep");

    std::filesystem::create_directory(dir.File("sub"));
    TTempDir::MakeReadOnly(dir.File("sub"));
    EXPECT_THROW(ReplaceFileAtomically(dir.File("sub/new.ini"), "x"), std::runtime_error);
    EXPECT_FALSE(dir.Exists("sub/new.ini"));
    // A parent directory that does not exist must make the call throw as well.
    EXPECT_THROW(ReplaceFileAtomically(dir.File("missing/new.ini"), "x"), std::runtime_error);
}
