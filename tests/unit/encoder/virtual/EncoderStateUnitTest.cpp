/*
 * Checks that every TEncoderState setting survives a Serialize then Parse round trip. Parse must
 * keep the defaults for an empty text, unreadable values and unknown lines. Port lists must be
 * comma-separated non-negative numbers or the word none.
 */
#include "EncoderStateUnit.h"

#include <gtest/gtest.h>

TEST(EncoderState, EverySettingSurvivesTheStateFile) {
    TEncoderState state;
    state.Plugged = false;
    state.Ports = {1, 3};
    state.OpenPort = 3;
    state.DelayMs = 250;
    state.Faults = {{"st_wrcard", 241}, {"m1_authkey", -5}};
    state.FaultTexts = {{"st_rdcard", "31 G2"}};
    state.LoadedKey = "A0A1A2A3A4A5";
    state.SelectedUid = "01020304";
    state.HaltedUid = "0A0B0C0D";
    state.AuthSector = 4;
    state.AuthKey = 'B';
    TEncoderState back = TEncoderState::Parse(state.Serialize());
    // Comparing the serialized texts checks every field at once; the negative fault code and the
    // fault text with a space are also checked directly.
    EXPECT_EQ(back.Serialize(), state.Serialize());
    EXPECT_EQ(back.Faults.at("m1_authkey"), -5);
    EXPECT_EQ(back.FaultTexts.at("st_rdcard"), "31 G2");
}

TEST(EncoderState, AMissingOrDamagedFileGivesTheDefaults) {
    TEncoderState defaults;
    EXPECT_EQ(TEncoderState::Parse("").Serialize(), defaults.Serialize());
    // Each bad value leaves its field at the default: open_port=x keeps -1, a list with an empty
    // entry keeps the default ports, auth_key=C keeps 'A', and the line without '=' is skipped.
    TEncoderState damaged = TEncoderState::Parse("open_port=x\nports=1,,2\nauth_key=C\ngarbage\n");
    EXPECT_EQ(damaged.OpenPort, -1);
    EXPECT_EQ(damaged.Ports, defaults.Ports);
    EXPECT_EQ(damaged.AuthKey, 'A');
}

TEST(EncoderState, PortListsAreNumbersOrNone) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int32_t> ports;
    } cases[] = {{"0,1,2", true, {0, 1, 2}}, {"5", true, {5}},    {"none", true, {}},
                 {"", false, {9}},           {"1,a", false, {9}}, {"-1", false, {9}}};
    for (const auto& c : cases) {
        // Seeding {9} shows that a failed parse leaves the list untouched while a successful one
        // replaces it.
        std::vector<int32_t> ports = {9};
        EXPECT_EQ(ParsePortList(c.text, ports), c.ok) << c.text;
        EXPECT_EQ(ports, c.ports) << c.text;
        if (c.ok) {
            // Accepted texts are already in canonical form, so PortListText must give them back
            // unchanged, none included.
            EXPECT_EQ(PortListText(ports), c.text);
        }
    }
}
