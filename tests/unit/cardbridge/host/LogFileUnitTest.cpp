/*
 * Tests TLogFile, which appends each entry as one line: a stamp from the clock, the text converted
 * by Utf8ToCp936, then CRLF. The fixture replaces the clock with one returning Clock, which tests
 * may move between entries, and restores the real clock in TearDown. The cases show that the file
 * is only created by the first entry and that the day in the name is fixed when the log is made.
 * They also show that file errors are dropped and that each entry goes to whatever now sits under
 * the name. Concurrent writers keep whole lines, and freeing the global log drops only later
 * entries.
 */
#include "LogFileUnit.h"
#include "CodePageUnit.h"
#include "DateTimeUnit.h"
#include "TempDir.h"

#include <atomic>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace {
class LogFileTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TDateTime Clock = EncodeDateTime({2024, 3, 5, 14, 7, 9});
    void SetUp() override {
        // The lambda reads Clock at each call, so assigning Clock moves time for the next entry.
        SetClock([this] { return Clock; });
    }
    void TearDown() override { SetClock({}); }
};
} // namespace

TEST_F(LogFileTest, EntriesAreStampedCodePageLinesAppendedToTheFile) {
    TLogFile log(Dir.File("20240305.LOG"));
    EXPECT_FALSE(Dir.Exists("20240305.LOG")); // nothing on disk before the first entry
    log.WriteLog("读卡失败");
    EXPECT_EQ(Dir.Read("20240305.LOG"), "2024-03-05 14:07:09 " + Utf8ToCp936("读卡失败") + "\r\n");

    // A second log on the same name appends instead of truncating.
    TLogFile secondRun(Dir.File("20240305.LOG"));
    // An empty entry still gets a stamp and a line end.
    secondRun.WriteLog("");
    // Embedded line breaks are kept as they are.
    secondRun.WriteLog("收到消息: \r\n<Request/>");
    EXPECT_EQ(Dir.Read("20240305.LOG"), "2024-03-05 14:07:09 " + Utf8ToCp936("读卡失败") +
                                            "\r\n"
                                            "2024-03-05 14:07:09 \r\n"
                                            "2024-03-05 14:07:09 " +
                                            Utf8ToCp936("收到消息: ") + "\r\n<Request/>\r\n");
}

TEST_F(LogFileTest, TheDayOfTheNameIsFixedAtCreation) {
    Clock = EncodeDateTime({2024, 3, 5, 23, 59, 0});
    TLogFile log(Dir.File(FormatDateTime("yyyymmdd", Now()) + ".LOG"));
    // The entry carries the new time but goes into the file named at construction.
    Clock = EncodeDateTime({2024, 3, 6, 0, 0, 30});
    log.WriteLog("after midnight");
    EXPECT_EQ(Dir.Read("20240305.LOG"), "2024-03-06 00:00:30 after midnight\r\n");
    EXPECT_FALSE(Dir.Exists("20240306.LOG"));
}

TEST_F(LogFileTest, DayLogFileNameIsInTheProgramDirectory) {
    std::string name = DayLogFileName();
    // The name comes from the program directory and the clock's current day.
    EXPECT_TRUE(name.ends_with("/20240305.LOG")) << name;
}

TEST_F(LogFileTest, FileErrorsAreSwallowed) {
    std::filesystem::create_directory(Dir.File("ro"));
    TTempDir::MakeReadOnly(Dir.File("ro"));
    TLogFile readOnlyDir(Dir.File("ro/20240305.LOG"));
    TLogFile missingDir(Dir.File("missing/20240305.LOG"));
    EXPECT_NO_THROW(readOnlyDir.WriteLog("lost"));
    EXPECT_NO_THROW(missingDir.WriteLog("lost"));
    // Neither the file nor the missing folder gets created.
    EXPECT_FALSE(Dir.Exists("ro/20240305.LOG"));
    EXPECT_FALSE(Dir.Exists("missing"));

    // A deleted file is simply created again by the next entry.
    TLogFile log(Dir.File("x.LOG"));
    log.WriteLog("one");
    std::filesystem::remove(Dir.File("x.LOG"));
    log.WriteLog("two");
    // Only the second entry remains; the first went with the deleted file.
    EXPECT_EQ(Dir.Read("x.LOG"), "2024-03-05 14:07:09 two\r\n");
}

TEST_F(LogFileTest, AnEntryFollowsWhatBecameOfTheFileAndItsFolderSinceTheLastOne) {
    const std::string kStamp = "2024-03-05 14:07:09 ";
    // A read-only file or folder loses the second entry; a file moved in under the name receives
    // it after its own text; a file made writable again gets it appended.
    struct Case {
        const char* name;
        void (*change)(const TTempDir& dir);
        std::string expected; // the file under the name afterwards
    } cases[] = {
        {"file made read-only", [](const TTempDir& dir) { TTempDir::MakeReadOnly(dir.File("logs/x.LOG")); },
         kStamp + "one\r\n"},
        {"folder made read-only", [](const TTempDir& dir) { TTempDir::MakeReadOnly(dir.File("logs")); },
         kStamp + "one\r\n"},
        {"file replaced by another",
         [](const TTempDir& dir) {
             dir.Write("other.LOG", "kept\r\n");
             std::filesystem::rename(dir.File("other.LOG"), dir.File("logs/x.LOG"));
         },
         "kept\r\n" + kStamp + "two\r\n"},
        {"file made writable again after read-only",
         [](const TTempDir& dir) {
             TTempDir::MakeReadOnly(dir.File("logs/x.LOG"));
             TTempDir::MakeWritable(dir.File("logs/x.LOG"));
         },
         kStamp + "one\r\n" + kStamp + "two\r\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder, so one case's read-only changes cannot reach the next.
        TTempDir dir;
        std::filesystem::create_directory(dir.File("logs"));
        TLogFile log(dir.File("logs/x.LOG"));
        log.WriteLog("one");
        c.change(dir);
        log.WriteLog("two");
        EXPECT_EQ(dir.Read("logs/x.LOG"), c.expected) << c.name;
    }
}

TEST_F(LogFileTest, ConcurrentWritersNeverInterleave) {
    SetClock({}); // the real clock: the writers must not depend on the test's fixed one
    TLogFile log(Dir.File("threads.LOG"));
    auto writer = [&log](char tag) {
        for (int i = 0; i < 1000; ++i)
            log.WriteLog(std::string(1, tag) + std::to_string(i) + std::string(200, tag));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::string content = Dir.Read("threads.LOG");
    // Each line is a stamp, a tag, a counter, then 200 copies of the same tag.
    std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ([ab])(\d+)([ab]{200}))");
    size_t lines = 0;
    int next[2] = {0, 0};
    size_t pos = 0;
    // Walks the CRLF-ended lines; any leftover after the last one fails the check on pos below.
    for (size_t eol; (eol = content.find("\r\n", pos)) != std::string::npos; pos = eol + 2) {
        std::smatch m;
        std::string text = content.substr(pos, eol - pos);
        ASSERT_TRUE(std::regex_match(text, m, line)) << "torn line: " << text;
        char tag = m.str(1)[0];
        EXPECT_EQ(m.str(3), std::string(200, tag));
        // Counters are kept per thread and indexed by tag: 'a' is 0 and 'b' is 1.
        EXPECT_EQ(std::stoi(m.str(2)), next[tag - 'a']++) << "entries of one thread keep their order";
        ++lines;
    }
    EXPECT_EQ(pos, content.size());
    // Two threads times 1000 entries each.
    EXPECT_EQ(lines, 2000u);
}

TEST_F(LogFileTest, FreeingTheLogWhileAThreadStillLogsLosesOnlyTheLaterEntries) {
    // The free WriteLog function writes through GLogFile.
    GLogFile = std::make_unique<TLogFile>(Dir.File("late.LOG"));
    std::atomic<int> written{0};
    std::thread late([&written] {
        for (int i = 0; i < 20000; ++i, ++written)
            WriteLog("late entry");
    });
    // Waiting for 50 entries makes sure the file holds some before the log is freed.
    while (written < 50)
        std::this_thread::yield();
    FreeLogFile();
    late.join();
    EXPECT_EQ(GLogFile, nullptr);
    std::string content = Dir.Read("late.LOG");
    const std::string line = "2024-03-05 14:07:09 late entry\r\n";
    ASSERT_FALSE(content.empty());
    // Only whole lines are written, and fewer than all 20000: entries after FreeLogFile are
    // dropped, not torn.
    EXPECT_EQ(content.size() % line.size(), 0u);
    EXPECT_LT(content.size() / line.size(), 20000u);
}
