// The session: record wiring, objects, handles, progress, abort, parameters
// and the call log.
#include <gtest/gtest.h>

#include <csignal>

#include "HostSession.h"

using namespace epihost;

namespace {

// Exercises a HostSession through the procedure tables a plug-in is given and checks the outcome
// in the session's own state. A call goes from the table to the session and, where one is set, on
// to a hook or handler of the front end, whose answer travels back to the caller. Misuse is
// collected as text in Errors(), whose size the tests follow as a running total. Just one session
// can exist at a time, and destroying it clears Current().
TEST(Session, RecordPointsAtTheSessionsOwnTablesAndRecords)
{
    HostSession s;
    EPIRECORD& r = s.Record();
    EXPECT_EQ(r.pOffscreenProcs, &s.OffscreenProcs());
    EXPECT_EQ(r.pArchiveProcs, &s.ArchiveProcs());
    EXPECT_EQ(r.pFilterInfo, &s.FilterInfo());
    EXPECT_EQ(r.pParamInfo, &s.ParamInfo());
    EXPECT_EQ(r.pdParamValues, s.ParamValues());
    EXPECT_EQ(r.hSettings, s.Settings().Obj());
    EXPECT_EQ(s.Settings().Size(), 100u);
    EXPECT_EQ(r.pnShowPreview, &s.ShowPreview());
    EXPECT_EQ(HostSession::Current(), &s);
}

TEST(Session, OnlyOneAtATime)
{
    {
        HostSession s;
        // The failed constructor must not disturb Current(), which still has to name the first
        // session.
        EXPECT_THROW(HostSession second, std::logic_error);
        EXPECT_EQ(HostSession::Current(), &s);
    }
    EXPECT_EQ(HostSession::Current(), nullptr);
    HostSession again;
    EXPECT_EQ(HostSession::Current(), &again);
}

TEST(Session, ObjectsMadeByCreateAreReleasedOnlyByRelease)
{
    OffscreenFormat rgba;
    // Byte positions in the order alpha, red, green, blue: alpha is byte 3 and red byte 0.
    rgba.order = {3, 0, 1, 2};
    HostSession s({184, rgba, 100, true});
    EPIOBJECTPROCS& objects = s.ObjectProcs();
    EPIOBJ made = objects.Create(EPIOBJECT_OFFSCREEN);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(s.PluginObjectCount(), 1u);
    Offscreen* o = s.FindOffscreen(made, "test");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Order().r, 0);  // the session's format
    EXPECT_FALSE(o->IsAllocated());

    Offscreen& hostOwned = s.CreateOffscreen(1, 1, 32);
    objects.Release(hostOwned.Obj(), 1);  // not the plug-in's to release
    objects.Release(made, 2);             // wrong kind
    EXPECT_EQ(s.PluginObjectCount(), 1u);
    EXPECT_EQ(objects.Create(7), nullptr);
    // One error each for releasing the host's own offscreen, releasing with kind 2, and creating
    // the unknown kind 7.
    EXPECT_EQ(s.Errors().size(), 3u);

    objects.Release(made, 1);
    EXPECT_EQ(s.PluginObjectCount(), 0u);
    // Refused calls are logged too: the release with the wrong kind and the valid one make 2. The
    // release of hostOwned belongs to another object.
    EXPECT_EQ(s.Calls().Count(Proc::ObjectRelease, made), 2u);
    objects.Release(made, 1);  // already gone: reported, not touched
    EXPECT_EQ(s.Errors().size(), 4u);
}

TEST(Session, HandlesLockCountAndSurviveDispose)
{
    HostSession s;
    EPIHANDLEPROCS& procs = s.HandleProcs();
    HostHandle& h = s.CreateHandle(16);
    void* data = procs.Lock(h.Obj());
    EXPECT_EQ(data, h.Data());
    EXPECT_EQ(h.LockCount(), 1);
    procs.Unlock(h.Obj());
    procs.Unlock(h.Obj());
    // The first Unlock balances the Lock; only the second is reported.
    EXPECT_EQ(s.Errors().size(), 1u);
    procs.Dispose(h.Obj());
    // Dispose marks the handle but keeps the host's object, so h can still be queried and a late
    // Lock is answered with null and an error.
    EXPECT_TRUE(h.IsDisposed());
    EXPECT_EQ(procs.Lock(h.Obj()), nullptr);
    EXPECT_EQ(s.Errors().size(), 2u);

    HostHandle& empty = s.CreateHandle(0);
    // Even with no bytes to offer, Lock gives an address, so null keeps its meaning of failure.
    EXPECT_NE(procs.Lock(empty.Obj()), nullptr);
}

TEST(Session, ProgressFollowsBeginStepEnd)
{
    HostSession s;
    EPIPROGRESSPROCS& p = s.ProgressProcs();
    EXPECT_NE(p.Begin(3, "Rendering"), 0);
    p.Step();
    p.Step();
    EXPECT_TRUE(s.Progress().active);
    EXPECT_EQ(s.Progress().steps, 3);
    EXPECT_EQ(s.Progress().done, 2);
    EXPECT_EQ(s.Progress().text, "Rendering");
    p.End();
    EXPECT_FALSE(s.Progress().active);
    EXPECT_TRUE(s.Errors().empty());

    // A front end without a display declines; steps after that are misuse.
    int steps = 0;
    // The hooks stand in the order begin, step, end. A begin hook that returns 0 declines the
    // display, and the session then stays inactive.
    s.SetProgressHooks({[](SInt32, const char*) { return SInt32(0); }, [&] { ++steps; }, {}});
    EXPECT_EQ(p.Begin(2, "x"), 0);
    p.Step();
    p.End();
    EXPECT_EQ(steps, 0);
    // Step and End without an accepted Begin are reported once each.
    EXPECT_EQ(s.Errors().size(), 2u);
}

TEST(Session, HookExceptionsNeverReachThePlugin)
{
    HostSession s;
    s.SetProgressHooks({[](SInt32, const char*) -> SInt32 { throw std::runtime_error("boom"); }, {}, {}});
    // The exception stops inside the session: the caller sees 0, as if declined, and the text is
    // kept under the procedure's name.
    EXPECT_EQ(s.ProgressProcs().Begin(1, "x"), 0);
    ASSERT_EQ(s.Errors().size(), 1u);
    EXPECT_EQ(s.Errors()[0], "Begin: boom");
}

TEST(Session, AbortByFlagSignalOrQuery)
{
    HostSession s;
    EPIABORTPROCS& a = s.AbortProcs();
    EXPECT_EQ(a.IsAborted(), 0);
    s.RequestAbort();
    EXPECT_NE(a.IsAborted(), 0);
    s.ClearAbort();

    // SignalAbort is static, so the handler needs no captured session and the lambda can convert
    // to a plain function pointer.
    std::signal(SIGUSR1, [](int) { HostSession::SignalAbort(); });
    // raise returns only after the handler has run, so the request is in place for the check
    // below.
    std::raise(SIGUSR1);
    std::signal(SIGUSR1, SIG_DFL);
    EXPECT_NE(a.IsAborted(), 0);
    // Has to clear the signal's request as well, or the query's first two answers of 0 could not
    // be seen.
    s.ClearAbort();

    int asked = 0;
    s.SetAbortQuery([&] { return ++asked >= 3; });
    EXPECT_EQ(a.IsAborted(), 0);
    EXPECT_EQ(a.IsAborted(), 0);
    EXPECT_NE(a.IsAborted(), 0);
    // Two calls around RequestAbort, one after the signal and three with the query make 6.
    EXPECT_EQ(s.Calls().Count(Proc::IsAborted), 6u);
}

TEST(Session, AnimatableValuesByIndex)
{
    HostSession s;
    EPIPARAMPROCS& p = s.ParamProcs();
    p.SetValue(250.5, 0);
    p.SetValue(-3, 4);
    EXPECT_EQ(s.Record().pdParamValues[0], 250.5);
    double out = 0;
    p.GetValue(&out, 4);
    EXPECT_EQ(out, -3);
    // A marker that shows whether the refused read writes to its output. Index 4 is accepted,
    // while 5 and -1 are out of range and add an error each.
    out = 9;
    p.GetValue(&out, 5);
    p.SetValue(1, -1);
    EXPECT_EQ(out, 9);
    EXPECT_EQ(s.Errors().size(), 2u);
}

TEST(Session, SettingsChangedAndCompositeRequestsReachTheFrontEnd)
{
    HostSession s;
    EPIOBJ changed = nullptr;
    s.SetSettingsChangedHandler([&](EPIOBJ h) { changed = h; });
    s.ParamProcs().SettingsChanged(s.Record().hSettings);
    EXPECT_EQ(changed, s.Record().hSettings);

    EXPECT_EQ(s.CompositeProcs().RequestComposite(1), 0);  // no handler: declined
    std::vector<SInt32> flags;
    s.SetCompositeHandler([&](SInt32 f) {
        flags.push_back(f);
        // Accepts only flag 0, so the two answers below differ and must come from the handler.
        return SInt32(f == 0);
    });
    EXPECT_EQ(s.CompositeProcs().RequestComposite(1), 0);
    EXPECT_EQ(s.CompositeProcs().RequestComposite(0), 1);
    EXPECT_EQ(flags, (std::vector<SInt32>{1, 0}));
}

TEST(Session, CallLogCountsAlwaysAndOrdersOnRequest)
{
    HostSession s;
    Offscreen& o = s.CreateOffscreen(1, 1, 32);
    s.OffscreenProcs().Lock(o.Obj(), 1);
    s.OffscreenProcs().Unlock(o.Obj());
    EXPECT_EQ(s.Calls().Count(Proc::Lock), 1u);
    EXPECT_TRUE(s.Calls().Ordered().empty());
    // Counting per object needs the ordered log; without it the call throws rather than giving a
    // misleading 0.
    EXPECT_THROW(s.Calls().Count(Proc::Lock, o.Obj()), std::logic_error);

    s.Calls().SetKeepOrder(true);
    s.OffscreenProcs().GetDepth(o.Obj());
    s.AbortProcs().IsAborted();
    // The earlier Lock and Unlock are not added afterwards: the list starts when order is switched
    // on, while Total covers all 4 calls.
    ASSERT_EQ(s.Calls().Ordered().size(), 2u);
    EXPECT_EQ(s.Calls().Ordered()[0].proc, Proc::GetDepth);
    EXPECT_EQ(s.Calls().Ordered()[0].obj, o.Obj());
    EXPECT_STREQ(ProcName(s.Calls().Ordered()[1].proc), "IsAborted");
    EXPECT_EQ(s.Calls().Total(), 4u);
    s.Calls().Reset();
    EXPECT_EQ(s.Calls().Total(), 0u);
}

}  // namespace
