/*
 * Tests BindEncoderLibraries, which loads the USB and serial encoder libraries from a program
 * directory into the GQxusbApi and GTamrexApi function tables. It binds either the Host or the
 * TestTool set of imports. Most tests build a temporary program directory of symlinks, pointing
 * either to the built libraries or to builds that lack one function. They check that every table
 * entry is filled and that each call reaches its own library, as the journal from Calls() shows.
 * They also check that error messages name the missing library and function, and that a failed
 * bind leaves the earlier tables in place. The last test runs nm to check that each built library
 * exports exactly its expected set of functions.
 */
#include "EncoderBinderUnit.h"
#include "TempDir.h"
#include "VirtualEncoderTestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

// The trailing slash lets a file name be appended directly, as in kBin + "libqxusbapi.so".
const std::string kBin = std::string(CB_BIN_DIR) + "/";
// This directory holds builds that each lack one function, under "without-<function>/", for
// example "without-m1_authkey/libqxusbapi.so".
const std::string kIncomplete = INCOMPLETE_ENCODER_DIR;

// A program directory whose two libraries are links to the given files ("" leaves a library out).
void LinkLibraries(const TTempDir& dir, const std::string& qxusb, const std::string& tamrex) {
    // An empty path creates no link, so the bind finds that library absent from the directory.
    if (!qxusb.empty()) {
        ASSERT_EQ(::symlink(qxusb.c_str(), dir.File("libqxusbapi.so").c_str()), 0);
    }
    if (!tamrex.empty()) {
        ASSERT_EQ(::symlink(tamrex.c_str(), dir.File("libtamrexapi.so").c_str()), 0);
    }
}

// Returns the bind's error text, or "" when the bind succeeds, so callers treat the empty string
// as success. Only EEncoderBindError is caught; any other exception escapes and fails the test.
std::string BindError(const std::string& directory, TEncoderImports imports) {
    try {
        BindEncoderLibraries(directory, imports);
    } catch (const EEncoderBindError& e) {
        return e.what();
    }
    return "";
}

} // namespace

class EncoderBinderTest : public TVirtualEncoderTest {};

TEST_F(EncoderBinderTest, ResolvesEachFunctionInItsOwnLibrary) {
    // The TestTool bind must fill all 19 entries checked below: 12 in the USB table and 7 in the
    // serial table, which are the same sets the nm test expects.
    BindEncoderLibraries(kBin, TEncoderImports::TestTool);
    for (auto f :
         {(void*)GQxusbApi.dev_openbuzz, (void*)GQxusbApi.st_loadkey, (void*)GQxusbApi.m1_halt,
          (void*)GQxusbApi.m1_hiselect, (void*)GQxusbApi.m1_authkey, (void*)GQxusbApi.st_rdcard,
          (void*)GQxusbApi.st_wrcard, (void*)GQxusbApi.st_rdkeycard, (void*)GQxusbApi.st_wrkeycard,
          (void*)GQxusbApi.st_cancelkey, (void*)GQxusbApi.qx50x_rdcard, (void*)GQxusbApi.qx50x_wrcard,
          (void*)GTamrexApi.dev_opencom, (void*)GTamrexApi.dev_closecom, (void*)GTamrexApi.dev_openbuzz,
          (void*)GTamrexApi.st_rdkeycard, (void*)GTamrexApi.st_wrkeycard, (void*)GTamrexApi.qx50x_rdcard,
          (void*)GTamrexApi.qx50x_wrcard})
        EXPECT_NE(f, nullptr);
    // Both libraries export dev_openbuzz; each table must reach its own library.
    EXPECT_NE((void*)GQxusbApi.dev_openbuzz, (void*)GTamrexApi.dev_openbuzz);
    // The serial library is opened first because its dev_openbuzz answers 4 without an open port
    // (see SerialLibraryNeedsAnOpenPortOnAnAnsweringPort). With the port open, both buzz calls
    // journal "= 0".
    ASSERT_EQ(GTamrexApi.dev_opencom(1, 9600), 0);
    GQxusbApi.dev_openbuzz(30);
    GTamrexApi.dev_openbuzz(20);
    // Each journal line starts with the library's name, so this order proves which table made each
    // call.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"tamrexapi dev_opencom(1, 9600) = 0", "qxusbapi dev_openbuzz(30) = 0",
                                        "tamrexapi dev_openbuzz(20) = 0"}));
}

TEST_F(EncoderBinderTest, MessagesNameTheMissingLibraryOrFunction) {
    // Without st_cancelkey, the Host bind succeeds but the TestTool bind fails. When neither
    // library is linked, the message need only name the USB library.
    struct Case {
        const char* name;
        std::string qxusb, tamrex;
        TEncoderImports imports;
        std::vector<std::string> named; // empty: the bind succeeds
    } cases[] = {
        {"no libraries", "", "", TEncoderImports::Host, {"libqxusbapi.so"}},
        {"no serial library", kBin + "libqxusbapi.so", "", TEncoderImports::Host, {"libtamrexapi.so"}},
        {"host function missing",
         kIncomplete + "without-m1_authkey/libqxusbapi.so",
         kBin + "libtamrexapi.so",
         TEncoderImports::Host,
         {"libqxusbapi.so", "m1_authkey"}},
        {"test tool function, host bind",
         kIncomplete + "without-st_cancelkey/libqxusbapi.so",
         kBin + "libtamrexapi.so",
         TEncoderImports::Host,
         {}},
        {"test tool function, tool bind",
         kIncomplete + "without-st_cancelkey/libqxusbapi.so",
         kBin + "libtamrexapi.so",
         TEncoderImports::TestTool,
         {"libqxusbapi.so", "st_cancelkey"}},
        // dev_openbuzz exists in the serial library too: the USB one must still be missed.
        {"name only in the other library",
         kIncomplete + "without-dev_openbuzz/libqxusbapi.so",
         kBin + "libtamrexapi.so",
         TEncoderImports::Host,
         {"libqxusbapi.so", "dev_openbuzz"}},
        {"serial function missing",
         kBin + "libqxusbapi.so",
         kIncomplete + "without-dev_closecom/libtamrexapi.so",
         TEncoderImports::Host,
         {"libtamrexapi.so", "dev_closecom"}},
        {"serial tool function",
         kBin + "libqxusbapi.so",
         kIncomplete + "without-qx50x_wrcard/libtamrexapi.so",
         TEncoderImports::TestTool,
         {"libtamrexapi.so", "qx50x_wrcard"}},
    };
    // A fresh TTempDir per case keeps each case's links from leaking into the next.
    for (const auto& c : cases) {
        TTempDir program;
        LinkLibraries(program, c.qxusb, c.tamrex);
        std::string message = BindError(program.Path(), c.imports);
        // A case either expects exactly "" or any non-empty message; the words checked below then
        // narrow it down.
        if (c.named.empty()) {
            EXPECT_EQ(message, "") << c.name;
        } else {
            EXPECT_NE(message, "") << c.name;
        }
        // Each expected word may appear anywhere in the message; on failure the whole message is
        // printed.
        for (const auto& word : c.named)
            EXPECT_NE(message.find(word), std::string::npos) << c.name << ": " << message;
    }
}

TEST_F(EncoderBinderTest, AFailedBindKeepsTheTablesBound) {
    // The first bind succeeds. The second, from an empty directory, must throw and still leave the
    // first bind's pointers usable: st_cancelkey stays set and dev_openbuzz still answers 0.
    BindEncoderLibraries(kBin, TEncoderImports::TestTool);
    TTempDir empty;
    EXPECT_THROW(BindEncoderLibraries(empty.Path(), TEncoderImports::TestTool), EEncoderBindError);
    ASSERT_NE(GQxusbApi.st_cancelkey, nullptr);
    EXPECT_EQ(GQxusbApi.dev_openbuzz(30), 0);
}

TEST(VirtualEncoderExports, EachLibraryExportsExactlyItsFunctions) {
    struct Case {
        const char* file;
        std::set<std::string> functions;
    } cases[] = {
        {"libqxusbapi.so",
         {"dev_openbuzz", "st_loadkey", "m1_halt", "m1_hiselect", "m1_authkey", "st_rdcard", "st_wrcard",
          "st_rdkeycard", "st_wrkeycard", "st_cancelkey", "qx50x_rdcard", "qx50x_wrcard"}},
        {"libtamrexapi.so",
         {"dev_opencom", "dev_closecom", "dev_openbuzz", "st_rdkeycard", "st_wrkeycard", "qx50x_rdcard",
          "qx50x_wrcard"}},
    };
    // Skips the test rather than failing it when the nm tool is not on the PATH.
    if (std::system("command -v nm > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "nm is not installed";
    for (const auto& c : cases) {
        // "nm -D --defined-only" lists only the dynamic symbols the library defines. The path is
        // shell-quoted because it is pasted into a command line.
        std::string command = "nm -D --defined-only " + ShellQuoted(kBin + c.file);
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::set<std::string> symbols;
        char line[512];
        // Each nm line ends with the symbol name after its last space. A 511-character line buffer
        // is ample for nm's output.
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            // Strips trailing CR/LF. On a line made only of newlines, find_last_not_of gives npos,
            // and npos + 1 wraps to 0, so the whole line is erased.
            text.erase(text.find_last_not_of("\r\n") + 1);
            // If a line has no space, rfind gives npos and npos + 1 is 0, so the whole text is
            // taken as the symbol.
            symbols.insert(text.substr(text.rfind(' ') + 1));
        }
        // pclose returns nm's exit status, so a failing nm is caught even if it printed something.
        EXPECT_EQ(::pclose(pipe), 0) << c.file;
        // The sets are compared exactly: any extra defined dynamic symbol fails, not just a
        // missing one.
        EXPECT_EQ(symbols, c.functions) << c.file;
    }
}
