// TQXTimer on the headless backend's virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessFixture.h"
#include "VirtualTime.h"
#include "tqxTimer.h"

namespace {

using TimerTest = HeadlessTest;

// Collects the virtual time of each firing; data has to point at a Fires that outlives the timer.
struct Fires {
    std::vector<EventTime> at;
    static void Record(TQXTimer*, void* data) { static_cast<Fires*>(data)->at.push_back(GetCurrentEventTime()); }
};

}  // namespace

TEST_F(TimerTest, AConstructedTimerRunsUntilStoppedOrDestroyed)
{
    Fires fires;
    {
        TQXTimer timer(GetCurrentEventLoop(), 0.5, 0.25, Fires::Record, &fires);
        EXPECT_FALSE(timer.IsStop());
        RunCurrentEventLoop(1.0);
        ExpectTimes({0.5, 0.75, 1.0}, fires.at);
        timer.Stop();
        EXPECT_TRUE(timer.IsStop());
        RunCurrentEventLoop(1.0);
        EXPECT_EQ(3u, fires.at.size());
        // -1 keeps the delay and interval given at construction. The clock stands at 2.0, so the
        // full 0.5 delay runs again and the next firing is at 2.5.
        timer.Start(-1, -1);
        EXPECT_FALSE(timer.IsStop());
        RunCurrentEventLoop(0.6);
        ExpectTimes({0.5, 0.75, 1.0, 2.5}, fires.at);
    }
    RunCurrentEventLoop(1.0);
    EXPECT_EQ(4u, fires.at.size());
}

TEST_F(TimerTest, StartKeepsWhatItIsGivenMinusOneFor)
{
    struct Case {
        double delay, interval;
        std::vector<EventTime> fires;  // the timer made at 0 with 0.5 and 0.25, restarted at 0.2
    };
    const Case cases[] = {
        {-1, 0.1, {0.7, 0.8, 0.9}},
        {0.1, -1, {0.3, 0.55, 0.8}},
        {0.3, 0.3, {0.5, 0.8}},
        {-1, -1, {0.7}},
    };
    for (const Case& c : cases) {
        // Puts the clock back to 0, since the expected times are absolute.
        headless::Reset();
        Fires fires;
        TQXTimer timer(GetCurrentEventLoop(), 0.5, 0.25, Fires::Record, &fires);
        RunCurrentEventLoop(0.2);
        timer.Start(c.delay, c.interval);
        // The clock ends at 0.92. For {0.1, -1} the restart at 0.2 gives 0.3, then the kept
        // interval 0.25 gives 0.55 and 0.8; 1.05 is out of reach.
        RunCurrentEventLoop(0.72);
        ExpectTimes(c.fires, fires.at);
    }
}

TEST_F(TimerTest, ATimerWithoutAProcedureFiresHarmlessly)
{
    Fires fires;
    TQXTimer quiet(GetCurrentEventLoop(), 0.1, 0.1, nullptr, nullptr);
    // A second timer with the same times shows that the loop keeps running past the quiet one.
    TQXTimer counted(GetCurrentEventLoop(), 0.1, 0.1, Fires::Record, &fires);
    RunCurrentEventLoop(0.35);
    ExpectTimes({0.1, 0.2, 0.3}, fires.at);
    EXPECT_FALSE(quiet.IsStop());
}
