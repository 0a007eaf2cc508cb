// The host-object wrappers' lock and ownership rules, counted by the host.
#include <gtest/gtest.h>

#include "HostSession.h"
#include "PIArchive.h"
#include "PIHandle.h"
#include "PIOffscreen.h"
#include "PIProgress.h"

using namespace epihost;

namespace {

// Gives each test its own session, whose call log is the evidence for what the wrappers did.
class Wrappers : public ::testing::Test {
protected:
    HostSession session{SessionOptions{184, {}, 100, true}};
    // Points into the session, so session has to be declared first and outlive it.
    EPIRECORD* record = &session.Record();
    CallLog& calls = session.Calls();

    // Runs after the test body, when wrappers local to it have been destroyed, so errors caused by
    // their destructors count too. The message is evaluated on failure alone, when there is a
    // first error to print.
    void TearDown() override { EXPECT_TRUE(session.Errors().empty()) << session.Errors().front(); }
};

TEST_F(Wrappers, OwnedOffscreenIsUnlockedOnceAndReleasedOnce)
{
    // Kept outside the block, so the calls can still be looked up once the wrapper is gone.
    EPIOBJ made = nullptr;
    {
        PIOffscreen image(record);
        made = image.hObject;
        ASSERT_NE(made, nullptr);
        // Kind 1 marks an object the wrapper created and must release; a borrowed one has kind 0.
        EXPECT_EQ(image.nObjectKind, 1u);
        EXPECT_EQ(calls.Count(Proc::ObjectCreate), 1u);
        image.Lock(1);
        // Already locked, so this makes no host call, although the argument differs.
        image.Lock(0);
        EXPECT_EQ(calls.Count(Proc::Lock, made), 1u);
    }
    EXPECT_EQ(calls.Count(Proc::Unlock, made), 1u);
    EXPECT_EQ(calls.Count(Proc::ObjectRelease, made), 1u);
    ASSERT_EQ(calls.Ordered().back().proc, Proc::ObjectRelease);  // unlocked before released
    EXPECT_EQ(calls.Ordered()[calls.Ordered().size() - 2].proc, Proc::Unlock);
    EXPECT_EQ(session.PluginObjectCount(), 0u);
}

TEST_F(Wrappers, BorrowedOffscreenIsNeverReleased)
{
    Offscreen& host = session.CreateOffscreen(2, 2, 32);
    {
        PIOffscreen image(record, host.Obj());
        EXPECT_EQ(image.nObjectKind, 0u);
        image.Lock(1);
        image.Unlock();
        // The image is no longer locked, so the second unlock does not reach the host.
        image.Unlock();
        // Left locked on purpose: the destructor has to undo it, which gives the second of the two
        // unlocks counted below.
        image.Lock(0);
    }
    EXPECT_EQ(calls.Count(Proc::Lock), 2u);
    EXPECT_EQ(calls.Count(Proc::Unlock), 2u);
    EXPECT_EQ(calls.Count(Proc::ObjectRelease), 0u);
    EXPECT_EQ(calls.Count(Proc::ObjectCreate), 0u);
    EXPECT_EQ(host.LockCount(), 0);
}

TEST_F(Wrappers, CreateReleasesTheOldObjectFirst)
{
    PIOffscreen image(record);
    const EPIOBJ first = image.hObject;
    // The wrapper can hold one object, so the first is released before its replacement is made.
    image.Create(EPIOBJECT_OFFSCREEN);
    const EPIOBJ second = image.hObject;
    const std::vector<CallRecord>& log = calls.Ordered();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].proc, Proc::ObjectCreate);
    EXPECT_EQ(log[1].proc, Proc::ObjectRelease);
    EXPECT_EQ(log[1].obj, first);
    EXPECT_EQ(log[2].proc, Proc::ObjectCreate);
    EXPECT_EQ(session.PluginObjectCount(), 1u);
    EXPECT_NE(session.FindOffscreen(second, "test"), nullptr);
}

// With no lock to undo and no ownership, the destructor makes no host call at all.
TEST_F(Wrappers, HandleNeverLockedIsNeitherUnlockedNorDisposed)
{
    { PIHandle settings(record, record->hSettings, 0); }
    EXPECT_EQ(calls.Total(), 0u);
    EXPECT_FALSE(session.Settings().IsDisposed());
}

TEST_F(Wrappers, HandleLockIsTakenOnceAndUndoneOnce)
{
    HostHandle& h = session.CreateHandle(8);
    {
        // The last argument is the ownership flag: 0 leaves the handle alive, 1 in the block below
        // disposes of it in the destructor.
        PIHandle handle(record, h.Obj(), 0);
        void* first = handle.Lock();
        EXPECT_EQ(handle.Lock(), first);
        EXPECT_EQ(first, h.Data());
    }
    EXPECT_EQ(calls.Count(Proc::HandleLock), 1u);
    EXPECT_EQ(calls.Count(Proc::HandleUnlock), 1u);
    EXPECT_EQ(calls.Count(Proc::HandleDispose), 0u);
    EXPECT_FALSE(h.IsDisposed());
    {
        PIHandle owned(record, h.Obj(), 1);
        owned.Lock();
    }
    EXPECT_EQ(calls.Ordered().back().proc, Proc::HandleDispose);  // after its unlock
    // One unlock from each of the two wrappers.
    EXPECT_EQ(calls.Count(Proc::HandleUnlock), 2u);
    EXPECT_TRUE(h.IsDisposed());
}

// The last constructor argument decides whether the destructor closes the archive.
TEST_F(Wrappers, ArchiveIsClosedOnlyWhenAsked)
{
    Archive& a = session.CreateArchive(Archive::Mode::Writing);
    { PIArchive borrowed(record, a.Obj(), 0); }
    EXPECT_EQ(calls.Count(Proc::Close), 0u);
    { PIArchive closing(record, a.Obj(), 1); }
    EXPECT_EQ(calls.Count(Proc::Close), 1u);
    EXPECT_TRUE(a.IsClosed());
}

TEST_F(Wrappers, ChannelIndexByVersionAndDepth)
{
    // The host's own layout differs from the fixed legacy one, so the test
    // tells which of the two answered.
    const ChannelOrder rgba{3, 0, 1, 2};
    struct Case {
        SInt32 version;
        int depth;
        SInt32 a, r, g, b;
    } cases[] = {
        {183, 32, 3, 2, 1, 0}, {183, 64, 3, 2, 1, 0}, {183, 24, -7, 2, 1, 0},
        {184, 32, 3, 0, 1, 2}, {184, 64, 3, 0, 1, 2}, {184, 24, -7, 0, 1, 2},
    };
    // Up to version 183 the wrapper answers 3, 2, 1, 0 by itself; from 184 on it asks the host,
    // which reports 3, 0, 1, 2. At 24 bits alpha is left unwritten in both.
    for (const Case& c : cases) {
        session.SetOffscreenVersion(c.version);
        OffscreenFormat format;
        format.order = rgba;
        Offscreen& host = session.CreateOffscreen(1, 1, c.depth, format);
        PIOffscreen image(record, host.Obj());
        // Drops calls made while setting up, so that the count below belongs to the query.
        calls.Reset();
        // A value no channel index has, so an output that was not written stays recognisable.
        SInt32 a = -7, r = -7, g = -7, b = -7;
        image.GetChannelIndex(&a, &r, &g, &b);
        EXPECT_EQ((std::vector<SInt32>{a, r, g, b}), (std::vector<SInt32>{c.a, c.r, c.g, c.b}))
            << c.version << "/" << c.depth;
        EXPECT_EQ(calls.Count(Proc::GetChannelIndex), c.version > 183 ? 1u : 0u);
    }
}

TEST_F(Wrappers, ProgressWithoutADisplayNeverStepsOrEnds)
{
    // The host answers 0 to begin, meaning that it shows no display; steps and end must then stay
    // inside the wrapper.
    session.SetProgressHooks({[](SInt32, const char*) { return SInt32(0); }, {}, {}});
    PIProgressBar progress{record->pProgressProcs, 0};
    progress.Begin(5, "text");
    progress.Step();
    progress.Step();
    progress.End();
    EXPECT_EQ(calls.Count(Proc::ProgressBegin), 1u);
    EXPECT_EQ(calls.Count(Proc::ProgressStep), 0u);
    EXPECT_EQ(calls.Count(Proc::ProgressEnd), 0u);
}

TEST_F(Wrappers, ProgressWithADisplayEndsOnce)
{
    PIProgressBar progress{record->pProgressProcs, 0};
    progress.Begin(2, "text");
    progress.Step();
    progress.End();
    // The first End cleared hProgress, so this End and the Step after it do nothing.
    progress.End();
    progress.Step();
    EXPECT_EQ(calls.Count(Proc::ProgressStep), 1u);
    EXPECT_EQ(calls.Count(Proc::ProgressEnd), 1u);
    EXPECT_EQ(progress.hProgress, 0);

    // Without a procedure table the calls must return quietly. The begin count stays at 1, from
    // the first bar.
    PIProgressBar none{nullptr, 0};
    none.Begin(2, "text");
    none.Step();
    none.End();
    EXPECT_EQ(calls.Count(Proc::ProgressBegin), 1u);
}

TEST_F(Wrappers, AbortIsAskedOnlyWithAProcedureTable)
{
    // Neither a null wrapper nor one with a null table can ask the host, so both answer no. The
    // two queries counted at the end come from the wrapper with a table.
    PIAbort none{nullptr};
    EXPECT_FALSE(IsAbortRequested(nullptr));
    EXPECT_FALSE(IsAbortRequested(&none));
    PIAbort abort{record->pAbortProcs};
    EXPECT_FALSE(IsAbortRequested(&abort));
    session.RequestAbort();
    EXPECT_TRUE(IsAbortRequested(&abort));
    EXPECT_EQ(calls.Count(Proc::IsAborted), 2u);
}

}  // namespace
