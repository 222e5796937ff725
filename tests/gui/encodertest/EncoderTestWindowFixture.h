/*
 * Gives each GUI test a fresh window driven offscreen against the virtual encoder. SetUpTestSuite
 * creates the process's one QApplication and binds the encoder libraries once. SetUp points the
 * virtual encoder at this test's temporary folder through an environment variable, fixes the clock
 * and message seams, places a blank card and shows a new form, then empties the journal. Tests act
 * on widgets found by object name and read outcomes back through TakeCalls, ParseCall and
 * SplitArguments, the status panels and the log box. TearDown destroys the form before it clears
 * the seams.
 */
#pragma once
// The test window offscreen against the virtual encoder: messages are recorded and answered OK, library
// calls are read back from the encoder's journal calls.log.
#include "CodePageUnit.h"
#include "DateTimeUnit.h"
#include "EncoderBinderUnit.h"
#include "MessageSeamUnit.h"
#include "TempDir.h"
#include "unTestdll.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// One message the window asked to show, kept in FMessages by the seam instead of being displayed.
struct TShownMessage {
    TMessageKind Kind;
    std::string Title;
    std::string Text;
};

// One line of calls.log: `library function(arguments) = status`, buffers unquoted to their bytes.
struct TLibraryCall {
    std::string Library;
    std::string Function;
    std::vector<std::string> Arguments;
    int Status = 0;

    // An index past the end yields <missing>, so a comparison fails with a readable value instead
    // of reading out of range.
    std::string Arg(size_t i) const { return i < Arguments.size() ? Arguments[i] : "<missing>"; }
};

// Splits on a comma followed by a space outside quotes, and copies a quoted stretch with \xHH
// turned into that byte and any other backslash pair into its second character; for example 10,
// "ab\x41", "" gives 10, abA and an empty third argument.
inline std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> arguments;
    std::string current;
    // any records that a character or a quote was seen, so empty text gives no arguments while a
    // lone pair of quotes gives one empty argument.
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            any = true;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    char e = text[++i];
                    if (e == 'x' && i + 2 < text.size()) {
                        current += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                        i += 2;
                    } else {
                        current += e;
                    }
                } else {
                    current += text[i];
                }
            }
        } else if (c == ',' && i + 1 < text.size() && text[i + 1] == ' ') {
            // Only a comma followed by a space ends an argument, and ++i skips the space; a bare
            // comma stays in the text.
            arguments.push_back(current);
            current.clear();
            ++i;
        } else {
            any = true;
            current += c;
        }
    }
    if (any || !arguments.empty())
        arguments.push_back(current);
    return arguments;
}

// Library is the text before the first space, and Function runs to the first parenthesis after it.
// Arguments lie between that parenthesis and the last ") = ", so the same sequence inside an
// argument cannot end them early. A line missing any piece adds a non-fatal failure and gives an
// empty call with status 0.
inline TLibraryCall ParseCall(const std::string& line) {
    TLibraryCall call;
    size_t space = line.find(' ');
    size_t open = line.find('(', space);
    size_t close = line.rfind(") = ");
    if (space == std::string::npos || open == std::string::npos || close == std::string::npos ||
        close < open) {
        ADD_FAILURE() << "not a journal line: " << line;
        return call;
    }
    call.Library = line.substr(0, space);
    call.Function = line.substr(space + 1, open - space - 1);
    call.Arguments = SplitArguments(line.substr(open + 1, close - open - 1));
    call.Status = std::stoi(line.substr(close + 4));
    return call;
}

class TEncoderTestWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // argc and argv are static because QApplication keeps referring to them for its whole
        // life, and an existing instance is reused because a process holds only one.
        static int argc = 1;
        static char name[] = "encodertest_gui_tests";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr)
            new QApplication(argc, argv); // lives until the process ends, like the program's
        BindEncoderLibraries(std::string(CB_BIN_DIR) + "/", TEncoderImports::TestTool);
    }

    void SetUp() override {
        ::setenv("QX_VIRTUAL_ENCODER_DIR", FDir.Path().c_str(), 1);
        // The environment variable is set just above, before anything else, so that the form's
        // library calls and the virtual-encoder command, which inherits the environment through
        // popen, both use this test's folder.
        ResetTestGlobals();
        // A fixed clock makes every time field deterministic, for example 261215133045 in the
        // cabinet tests.
        SetClock([] { return EncodeDateTime({2026, 12, 15, 13, 30, 45, 0}); });
        SetMessageFunction([this](TMessageKind kind, const std::string& title, const std::string& text) {
            FMessages.push_back({kind, title, text});
        });
        Encoder("place --blank");
        FForm = std::make_unique<TForm1>();
        FForm->show();
        // Calls made while the form is built and shown are dropped, so each test sees only its own
        // calls.
        TakeCalls();
    }

    void TearDown() override {
        // The form goes first, and the message function, which captures this fixture, is cleared
        // before the fixture ends.
        FForm.reset();
        SetMessageFunction({});
        SetClock({});
        ::unsetenv("QX_VIRTUAL_ENCODER_DIR");
    }

    // Runs the virtual-encoder command on this test's encoder folder and gives its output.
    std::string Encoder(const std::string& arguments) {
        // The arguments pass through the shell unquoted and stderr is merged into the output; a
        // non-zero exit is reported with both, but the output is still returned.
        std::string command = std::string(CB_BIN_DIR) + "/virtual-encoder " + arguments + " 2>&1";
        std::string output;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run " << command;
            return output;
        }
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, n);
        int status = ::pclose(pipe);
        EXPECT_EQ(status, 0) << command << "\n" << output;
        return output;
    }

    // The calls since the last look, oldest first; empties the journal.
    std::vector<TLibraryCall> TakeCalls() {
        std::vector<TLibraryCall> calls;
        // Reading and then truncating the file means each call appears in exactly one TakeCalls
        // result; empty lines are skipped, and a last line without a newline is still parsed.
        std::string journal = FDir.Read("calls.log");
        FDir.Write("calls.log", "");
        size_t start = 0;
        while (start < journal.size()) {
            size_t end = journal.find('\n', start);
            if (end == std::string::npos)
                end = journal.size();
            if (end > start)
                calls.push_back(ParseCall(journal.substr(start, end - start)));
            start = end + 1;
        }
        return calls;
    }

    // "library function" of every call, for checking an order at a glance.
    std::vector<std::string> CallNames(const std::vector<TLibraryCall>& calls) {
        std::vector<std::string> names;
        for (const auto& call : calls)
            names.push_back(call.Library + " " + call.Function);
        return names;
    }

    template <class T> T* Find(const QString& name) {
        T* widget = FForm->findChild<T*>(name);
        // A missing widget adds a non-fatal failure and returns null, which Click, SetText and
        // ChooseLockType treat as doing nothing.
        if (widget == nullptr)
            ADD_FAILURE() << "no " << name.toStdString();
        return widget;
    }

    void Click(const QString& button) {
        if (auto* b = Find<QPushButton>(button))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    void ChoosePort(const QString& text) {
        auto* combo = Find<QComboBox>("ComboBox4");
        // An unknown text gives index -1, which leaves the combo with no current item.
        combo->setCurrentIndex(combo->findText(text));
    }
    void ChooseLockType(int item) {
        // click() emits the button's clicked signal, so the form switches its panel and tab as a
        // user's click would.
        if (auto* row = Find<QRadioButton>(QString("RadioGroup2Item%1").arg(item)))
            row->click();
    }
    void SetText(const QString& edit, const QString& text) {
        if (auto* e = Find<QLineEdit>(edit))
            e->setText(text);
    }
    std::string Text(const QString& edit) { return Find<QLineEdit>(edit)->text().toStdString(); }
    std::string Panel(int i) { return Find<QLabel>(QString("StatusPanel%1").arg(i))->text().toStdString(); }
    QWidget* CurrentTab() { return Find<QTabWidget>("PageControl1")->currentWidget(); }

    std::vector<std::string> LogLines() {
        QString text = Find<QTextEdit>("RichEdit1")->toPlainText();
        std::vector<std::string> lines;
        // An empty box gives no lines rather than one empty line.
        if (text.isEmpty())
            return lines;
        for (const QString& line : text.split('\n'))
            lines.push_back(line.toStdString());
        return lines;
    }

    // Opens the serial port that the virtual encoder answers on.
    void OpenSerialPort(const QString& port = "COM2") {
        // Makes port indexes 0 to 6 answer; the COMn item opens index n-1, so COM2 opens index 1.
        Encoder("ports 0,1,2,3,4,5,6");
        ChoosePort(port);
        Click("btnOpenCom");
        // A failed ASSERT returns only from this helper. On success, the open's message and calls
        // are dropped so the caller starts clean.
        ASSERT_TRUE(GComOpen);
        FMessages.clear();
        TakeCalls();
    }

    // This test's temporary folder, where the virtual encoder keeps calls.log.
    TTempDir FDir;
    std::unique_ptr<TForm1> FForm;
    std::vector<TShownMessage> FMessages;
};
