// What one process keeps of the state folder between calls never hides another writer's change.
#include "EncoderFolderUnit.h"
#include "TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Rewrites a file in place and puts its modification time back, so inode, size and mtime look untouched.
void OverwriteKeepingTimes(const std::string& path, const std::string& content) {
    struct stat before = StatOf(path);
    ASSERT_EQ(content.size(), static_cast<size_t>(before.st_size));
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

TEncoderState StateWithDelay(int32_t delay) {
    TEncoderState state;
    state.DelayMs = delay;
    return state;
}

} // namespace

TEST(VirtualEncoderFolder, AChangeCountedByAnotherWriterIsReadEvenWhenTheFileLooksTheSame) {
    TTempDir dir;
    TEncoderFolder mine(dir.Path()), other(dir.Path());
    {
        auto lock = mine.Lock();
        mine.SaveState(StateWithDelay(11));
        EXPECT_EQ(mine.LoadState().DelayMs, 11);
    }
    OverwriteKeepingTimes(dir.File("state"), StateWithDelay(22).Serialize());
    {
        // Any counted change in the folder, here a text, tells the others to read again.
        auto lock = other.Lock();
        other.SaveText(TTextFamily::Hotel, 7, "guest");
    }
    auto lock = mine.Lock();
    EXPECT_EQ(mine.LoadState().DelayMs, 22);
}

TEST(VirtualEncoderFolder, AFileChangedBehindTheFolderIsReadAgain) {
    const std::string first(1024, '\x11'), second(1024, '\x22');
    struct Case {
        const char* name;
        void (*change)(const TTempDir& dir, const std::string& image);
        bool cardLeft;
    } cases[] = {
        {"rewritten in place, new mtime",
         [](const TTempDir& dir, const std::string& image) {
             OverwriteKeepingTimes(dir.File("card.mfd"), image);
             struct stat st = StatOf(dir.File("card.mfd"));
             const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
             ::utimensat(AT_FDCWD, dir.File("card.mfd").c_str(), times, 0);
         },
         true},
        {"replaced by another file",
         [](const TTempDir& dir, const std::string& image) {
             dir.Write("other.mfd", image);
             ::rename(dir.File("other.mfd").c_str(), dir.File("card.mfd").c_str());
         },
         true},
        {"removed", [](const TTempDir& dir, const std::string&) { ::unlink(dir.File("card.mfd").c_str()); },
         false},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TEncoderFolder folder(dir.Path());
        {
            auto lock = folder.Lock();
            folder.SaveCardImage(first);
            EXPECT_EQ(folder.LoadCardImage(), first) << c.name;
        }
        c.change(dir, second);
        auto lock = folder.Lock();
        auto image = folder.LoadCardImage();
        EXPECT_EQ(image.has_value(), c.cardLeft) << c.name;
        if (image) {
            EXPECT_EQ(image->find_first_not_of('\x22'), std::string::npos) << c.name;
        }
    }
}

TEST(VirtualEncoderFolder, AnUnchangedStateIsNotWrittenAgain) {
    TTempDir dir;
    TEncoderFolder folder(dir.Path());
    auto lock = folder.Lock();
    folder.SaveState(StateWithDelay(5));
    struct stat before = StatOf(dir.File("state"));
    std::string changes = dir.Read("lock");
    folder.SaveState(StateWithDelay(5));
    struct stat after = StatOf(dir.File("state"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.Read("lock"), changes) << "no change counted";
    folder.SaveState(StateWithDelay(6));
    EXPECT_NE(dir.Read("lock"), changes);
    EXPECT_EQ(TEncoderState::Parse(dir.Read("state")).DelayMs, 6);
}

TEST(VirtualEncoderFolder, AFolderRemovedAndMadeAgainGetsTheNewLockAndJournal) {
    TTempDir dir;
    const std::string path = dir.Path() + "encoder/";
    TEncoderFolder folder(path);
    {
        auto lock = folder.Lock();
        folder.AppendCall("first");
    }
    std::filesystem::remove_all(path);
    {
        TEncoderFolder command(path);
        auto lock = command.Lock();
        command.SaveCardImage(std::string(1024, '\x33'));
    }
    auto lock = folder.Lock();
    EXPECT_EQ(folder.LoadCardImage(), std::string(1024, '\x33'));
    folder.AppendCall("second");
    EXPECT_EQ(dir.Read("encoder/calls.log"), "second\n");
    // The lock is the file other processes lock now: a fresh lock on it must wait.
    int fd = ::open((path + "lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}
