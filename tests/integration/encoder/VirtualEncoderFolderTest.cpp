// What one process keeps of the state folder between calls never hides another writer's change.
#include "EncoderFolderUnit.h"
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// On failure the stat is recorded as a test failure, and a zero-filled struct is still returned,
// so the caller carries on.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Rewrites a file in place and puts its modification time back, so inode, size and mtime look untouched.
void OverwriteKeepingTimes(const std::string& path, const std::string& content) {
    struct stat before = StatOf(path);
    // The content must match the current size so that the file's size does not change; the file is
    // also never truncated.
    ASSERT_EQ(content.size(), static_cast<size_t>(before.st_size));
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // pwrite at offset 0 on the same open file keeps the inode. futimens then restores the access
    // time and modification time recorded before the write.
    ASSERT_EQ(::pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// Only DelayMs is set; the tests use it as the marker of which stored state was read.
TEncoderState StateWithDelay(int32_t delay) {
    TEncoderState state;
    state.DelayMs = delay;
    return state;
}

} // namespace

TEST(VirtualEncoderFolder, AStateSavedByAnotherWriterIsReadDespiteTheCachedOne) {
    TTempDir dir;
    // Two folder objects on one directory stand for two processes. mine loads 11 and so holds it
    // cached, other saves 22, and mine's next load must return 22.
    TEncoderFolder mine(dir.Path()), other(dir.Path());
    {
        auto lock = mine.Lock();
        mine.SaveState(StateWithDelay(11));
        EXPECT_EQ(mine.LoadState().DelayMs, 11);
    }
    {
        auto lock = other.Lock();
        EXPECT_EQ(other.LoadState().DelayMs, 11);
        other.SaveState(StateWithDelay(22));
    }
    auto lock = mine.Lock();
    EXPECT_EQ(mine.LoadState().DelayMs, 22);
}

TEST(VirtualEncoderFolder, AFileChangedBehindTheFolderIsReadAgain) {
    // Both images are 1024 bytes, filled with 0x11 and 0x22, so the last check can tell which one
    // was read.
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
             // The in-place rewrite alone keeps the inode, size and mtime unchanged. Moving mtime
             // one second later gives this case exactly one visible difference.
             const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
             ::utimensat(AT_FDCWD, dir.File("card.mfd").c_str(), times, 0);
         },
         true},
        {"replaced by another file",
         [](const TTempDir& dir, const std::string& image) {
             // The rename puts a new inode under the same name, with the same size.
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
        // Only the removal case expects LoadCardImage to return an empty optional.
        EXPECT_EQ(image.has_value(), c.cardLeft) << c.name;
        if (image) {
            EXPECT_EQ(image->find_first_not_of('\x22'), std::string::npos) << c.name;
        }
    }
}

TEST(VirtualEncoderFolder, AnUnchangedStateIsNotWrittenAgain) {
    TTempDir dir;
    TEncoderFolder folder(dir.Path());
    {
        auto lock = folder.Lock();
        folder.SaveState(StateWithDelay(5));
        // The state is kept in the "lock" file itself. Its bytes stay identical after saving an
        // equal state and change after saving DelayMs 6.
        std::string before = dir.Read("lock");
        folder.SaveState(StateWithDelay(5));
        EXPECT_EQ(dir.Read("lock"), before) << "nothing written, no change counted";
        folder.SaveState(StateWithDelay(6));
        EXPECT_NE(dir.Read("lock"), before);
    }
    TEncoderFolder other(dir.Path());
    auto lock = other.Lock();
    EXPECT_EQ(other.LoadState().DelayMs, 6);
}

TEST(VirtualEncoderFolder, AFolderRemovedAndMadeAgainGetsTheNewLockAndJournal) {
    TTempDir dir;
    // The folder is a subdirectory, so it can be removed and created again while the TTempDir
    // stays.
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
    // The lock is held in an optional so it can be released at a chosen point, before the thread
    // is joined.
    std::optional<TFolderLock> lock(folder.Lock());
    EXPECT_EQ(folder.LoadCardImage(), std::string(1024, '\x33'));
    folder.AppendCall("second");
    // The journal holds only "second": "first" went away with the removed folder, so the append
    // went to the new calls.log.
    EXPECT_EQ(dir.Read("encoder/calls.log"), "second\n");
    // The lock held is the one other processes take now: theirs waits until this one is released.
    std::atomic<bool> taken{false};
    // The thread takes the lock through a fresh object. If folder still held a lock belonging to
    // the removed directory, the thread would get the lock at once.
    std::thread newcomer([&] {
        TEncoderFolder fresh(path);
        auto theirs = fresh.Lock();
        taken = true;
    });
    // The thread gets 200 ms to take the lock; taken must still be false because this lock is
    // held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken);
    lock.reset();
    newcomer.join();
    EXPECT_TRUE(taken);
}

TEST(VirtualEncoderFolder, AProcessThatDiesHoldingTheLockLeavesTheFolderUsable) {
    TTempDir dir;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TEncoderFolder child(dir.Path());
        auto lock = child.Lock();
        child.SaveState(StateWithDelay(7));
        ::_exit(0); // the lock is never released
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    TEncoderFolder folder(dir.Path());
    {
        // The lock is taken twice after the child has died, so nothing the dead holder left may
        // block either attempt.
        auto lock = folder.Lock();
        EXPECT_EQ(folder.LoadState().DelayMs, 7);
    }
    auto again = folder.Lock();
    EXPECT_EQ(folder.LoadState().DelayMs, 7);
}

TEST(VirtualEncoderFolder, ATornStateFallsBackToThePreviousOneOrTheDefaults) {
    struct Case {
        const char* name;
        std::vector<std::string> torn; // stored texts damaged as by a power cut
        int32_t delay;
    } cases[] = {
        {"none", {}, 6},
        {"the newest", {"delay_ms=6"}, 5},
        {"both", {"delay_ms=6", "delay_ms=5"}, 0},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        {
            TEncoderFolder writer(dir.Path());
            auto lock = writer.Lock();
            // Saving 5 and then 6 leaves both texts in the lock file. The reader is expected to
            // fall back from 6 to 5, and to the default 0 when both are damaged.
            writer.SaveState(StateWithDelay(5));
            writer.SaveState(StateWithDelay(6));
        }
        std::string bytes = dir.Read("lock");
        for (const auto& text : c.torn) {
            size_t at = bytes.find(text);
            ASSERT_NE(at, std::string::npos) << c.name;
            // The last character of the first occurrence becomes '9': "delay_ms=6" turns into
            // "delay_ms=9". The reader must not accept that copy.
            bytes[at + text.size() - 1] = '9';
        }
        // The file is opened without O_TRUNC and the bytes are rewritten at the same length, so
        // only the damaged characters differ.
        int fd = ::open(dir.File("lock").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        TEncoderFolder reader(dir.Path());
        auto lock = reader.Lock();
        EXPECT_EQ(reader.LoadState().DelayMs, c.delay) << c.name;
    }
}

TEST(VirtualEncoderFolder, AStateTooLargeForTheLockFileIsRefusedAndTheStoredOneKept) {
    TTempDir dir;
    TEncoderFolder folder(dir.Path());
    {
        auto lock = folder.Lock();
        folder.SaveState(StateWithDelay(3));
        TEncoderState large = StateWithDelay(4);
        // A fault text of kStateCapacity characters makes the stored state larger than the lock
        // file can hold. The save throws, and other still loads 3, not 4.
        large.FaultTexts["st_rdcard"] = std::string(TEncoderFolder::kStateCapacity, 'x');
        EXPECT_THROW(folder.SaveState(large), std::runtime_error);
    }
    TEncoderFolder other(dir.Path());
    auto lock = other.Lock();
    EXPECT_EQ(other.LoadState().DelayMs, 3);
}

TEST(VirtualEncoderFolder, ALockFileOfAnotherLayoutIsLaidOutAnew) {
    // Three lock-file contents of other sizes: 0, 8 and 100 bytes. Each must be replaced by the
    // folder's own layout so that DelayMs 9 can round-trip.
    const std::string contents[] = {"", std::string("\x05\0\0\0\0\0\0\0", 8), std::string(100, '\xAB')};
    for (const auto& content : contents) {
        TTempDir dir;
        dir.Write("lock", content);
        TEncoderFolder folder(dir.Path());
        {
            auto lock = folder.Lock();
            folder.SaveState(StateWithDelay(9));
        }
        TEncoderFolder other(dir.Path());
        auto lock = other.Lock();
        EXPECT_EQ(other.LoadState().DelayMs, 9) << content.size() << " bytes before";
    }
}
