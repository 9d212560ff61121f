// Single keys over the simulated PC's DOS console input: ordinary keys give
// their codes and extended keys 256 + their scan codes; the key-available
// test never waits and never takes the key; PressAnyKey waits for a key typed
// during the call and leaves nothing behind; GetKey waits as long as no key
// comes. Keys that arrive later are scheduled at simulated moments.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "console/keyboard.hpp"
#include "platform/host/hostcontrol.hpp"

namespace {

constexpr uint16_t Extended = 256;  // the host queues it as 0, then the scan code
constexpr uint64_t Slack = 10 * Host::DosCallMicroseconds;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host::Reset();
        KeyboardInit();
    }
};

TEST_F(KeyboardTest, GetKeyGivesCharacterCodesAndExtendedKeysAbove256) {
    struct Case {
        const char* What;
        uint16_t Typed;
        KeyCode Expected;
    };
    const Case cases[] = {
        {"a", 'a', 97},
        {"Enter", 13, 13},
        {"Esc", 27, 27},
        {"Ctrl-C, read without acting on it", 3, 3},
        {"character 255", 255, 255},
        {"character 1", 1, 1},
        {"Up", Extended + 72, 328},
        {"Home", Extended + 71, 327},
        {"PgUp", Extended + 73, 329},
        {"Left", Extended + 75, 331},
        {"Right", Extended + 77, 333},
        {"End", Extended + 79, 335},
        {"Down", Extended + 80, 336},
        {"PgDn", Extended + 81, 337},
        {"F1", Extended + 59, 315},
        {"scan code 0", Extended + 0, 256},
        {"scan code 3 is no Ctrl-C", Extended + 3, 259},
        {"scan code 13 is no Enter", Extended + 13, 269},
        {"scan code 255", Extended + 255, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Host::PushKey(c.Typed);
        EXPECT_EQ(GetKey(), c.Expected);
        EXPECT_EQ(Host::KeysWaiting(), 0u);  // an extended key's two codes both taken
    }
}

TEST_F(KeyboardTest, GetKeyTakesOneKeyAtATimeInOrder) {
    Host::PushKey(Extended + 72);
    Host::PushKey('H');  // the character of Up's scan code
    Host::PushKey(0x0D);
    Host::PushKey(Extended + 80);
    EXPECT_EQ(GetKey(), 328);
    EXPECT_EQ(GetKey(), 'H');
    EXPECT_EQ(GetKey(), 13);
    EXPECT_EQ(GetKey(), 336);
    EXPECT_EQ(Host::KeysWaiting(), 0u);
}

TEST_F(KeyboardTest, GetKeyWaitsUntilAKeyComes) {
    struct Case {
        const char* What;
        uint16_t Typed;
        KeyCode Expected;
    };
    const Case cases[] = {{"a letter", 'q', 'q'}, {"an extended key", Extended + 72, 328}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Host::ScheduleKey(700000, c.Typed);
        EXPECT_EQ(GetKey(), c.Expected);
        EXPECT_GE(Host::NowMicroseconds(), 700000u);
        EXPECT_LT(Host::NowMicroseconds(), 700000u + Slack);
    }
}

TEST_F(KeyboardTest, GetKeyNeverReturnsWithoutAKey) {
    EXPECT_THROW(GetKey(), Host::HostStop);
}

TEST_F(KeyboardTest, KeyAvailableAnswersAtOnceWithoutTakingTheKey) {
    const uint64_t before = Host::NowMicroseconds();
    EXPECT_FALSE(KeyAvailableHook());
    EXPECT_EQ(Host::NowMicroseconds() - before, Host::DosCallMicroseconds);  // one DOS call, no wait

    Host::PushKey(Extended + 80);
    EXPECT_TRUE(KeyAvailableHook());
    EXPECT_TRUE(KeyAvailableHook());
    EXPECT_EQ(Host::KeysWaiting(), 2u);
    EXPECT_EQ(GetKey(), 336);
}

TEST_F(KeyboardTest, WaitForKeyLeavesTheKeyWaiting) {
    struct Case {
        const char* What;
        bool Scheduled;
        uint16_t Typed;
        KeyCode Expected;
    };
    const Case cases[] = {
        {"a key already waiting", false, 'k', 'k'},
        {"a key typed during the wait", true, 'k', 'k'},
        {"an extended key typed during the wait", true, Extended + 79, 335},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        if (c.Scheduled) {
            Host::ScheduleKey(300000, c.Typed);
        } else {
            Host::PushKey(c.Typed);
        }
        WaitForKey();
        if (c.Scheduled) {
            EXPECT_GE(Host::NowMicroseconds(), 300000u);
            EXPECT_LT(Host::NowMicroseconds(), 300000u + Slack);
        }
        const uint64_t waited = Host::NowMicroseconds();
        EXPECT_EQ(GetKey(), c.Expected);
        EXPECT_LT(Host::NowMicroseconds() - waited, Slack);  // the key was there already
    }
}

TEST_F(KeyboardTest, PressAnyKeyWaitsForANewKeyAndLeavesNothing) {
    struct Case {
        const char* What;
        int TypedBefore;     // keys waiting when the call starts
        int TypedDuring;     // keys arriving together at the moment the wait ends
        bool ExtendedDuring; // the first key during the call an extended one
    };
    const Case cases[] = {
        {"no key before, one during", 0, 1, false},
        {"keys before, one during", 3, 1, false},
        {"keys before, several during", 3, 3, false},
        {"an extended key during", 2, 1, true},
    };
    constexpr uint64_t Pressed = 500000;
    constexpr uint64_t NextKey = 900000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        for (int i = 0; i < c.TypedBefore; ++i) Host::PushKey(i % 2 ? uint16_t(Extended + 72) : uint16_t('b'));
        for (int i = 0; i < c.TypedDuring; ++i) {
            Host::ScheduleKey(Pressed, i == 0 && c.ExtendedDuring ? uint16_t(Extended + 59) : uint16_t('d'));
        }
        Host::ScheduleKey(NextKey, 'n');
        PressAnyKey();
        // The keys typed before did not end the wait.
        EXPECT_GE(Host::NowMicroseconds(), Pressed);
        EXPECT_LT(Host::NowMicroseconds(), Pressed + Slack);
        EXPECT_EQ(Host::KeysWaiting(), 0u);
        // Neither the key that ended it nor any before reaches a later read.
        EXPECT_EQ(GetKey(), 'n');
    }
}

TEST_F(KeyboardTest, CtrlBreakWhileWaitingEndsTheProgramWith255) {
    Host::PushChar('b');
    Host::ScheduleCtrlBreak(200000);
    EXPECT_EQ(Host::RunProgram([] { PressAnyKey(); }), 255);
    EXPECT_GE(Host::NowMicroseconds(), 200000u);
}

}  // namespace
