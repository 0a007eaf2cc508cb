/*
 * Sends real events to a window's target and checks which phases of a handler object run, in what
 * order, and what status comes back. Probe turns the begin, current and end phases into calls to
 * functions held in the global g_script, which also keeps the log. A test installs a Probe, fills
 * in the script, sends an event and compares the log. The last tests do the same for
 * TQXCarbonEventPatcherT, which calls static functions of a Listener instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "tqxCarbonEventHandler.h"
#include "tqxtCarbonEventPatcher.h"

namespace {

// What the probes do lives here, outside the objects, so that a probe may
// delete itself in a phase without destroying the code that is running.
struct Script {
    std::vector<std::string> log;
    // An empty function makes its phase answer eventNotHandledErr.
    std::function<OSStatus(class Probe*)> begin, current, end;
};
Script g_script;

const EventTypeSpec kHit = {kEventClassControl, kEventControlHit};
const EventTypeSpec kDraw = {kEventClassControl, kEventControlDraw};

class Probe : public TQXCarbonEventHandler {
public:
    using TQXCarbonEventHandler::AddEventTypes;
    using TQXCarbonEventHandler::InstallCarbonEventHandler;
    using TQXCarbonEventHandler::RemoveEventTypes;

    OSStatus InstallSelf(EventTargetRef target) override { return InstallCarbonEventHandler(target, 1, &kHit); }
    EventHandlerUPP Upp() const { return m_uppCarbonEventHandler; }
    bool Installed() const { return m_refHandler != nullptr; }
    // The stack is static, shared by the objects: 0 when no dispatch is running, 2 inside a
    // dispatch nested in another.
    static size_t Depth() { return s_ObjectStack.size(); }

protected:
    OSStatus HandleEventBeginSelf(EventHandlerCallRef, EventRef) override { return Run("begin", g_script.begin); }
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef, EventRef) override
    {
        return Run("current", g_script.current);
    }
    OSStatus HandleEventEndSelf(EventHandlerCallRef, EventRef) override { return Run("end", g_script.end); }

private:
    // The name is logged first, so a phase that throws still shows, and no member is read after f
    // is called, so f may delete the probe passed to it.
    OSStatus Run(const char* phase, const std::function<OSStatus(Probe*)>& f)
    {
        g_script.log.push_back(phase);
        return f ? f(this) : eventNotHandledErr;
    }
};

class EventHandlerTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        g_script = Script{};
        m_window = NewWindow();
        m_target = GetWindowEventTarget(m_window);
    }
    void TearDown() override
    {
        // Scripts may capture locals of the test body by reference, and these are gone by now.
        // Emptying the script before the base disposes the window keeps late events away from
        // them.
        g_script = Script{};
        HeadlessTest::TearDown();
    }

    // Sends synchronously, so log and status are complete on return. The target is read from
    // m_target at the call, so a test can redirect later events by changing it.
    OSStatus Send(UInt32 eventClass, UInt32 kind)
    {
        EventRef event = nullptr;
        CreateEvent(nullptr, eventClass, kind, GetCurrentEventTime(), 0, &event);
        const OSStatus status = SendEventToEventTarget(event, m_target);
        ReleaseEvent(event);
        return status;
    }

    WindowRef m_window = nullptr;
    EventTargetRef m_target = nullptr;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(EventHandlerTest, PhasesRunInOrderAndCurrentDecides)
{
    Probe probe;
    ASSERT_EQ(noErr, probe.Install(m_target));
    g_script.current = [](Probe* p) {
        EXPECT_NE(nullptr, p->GetEventRef());
        EXPECT_NE(nullptr, p->GetEventHandlerCallRef());
        return OSStatus(noErr);
    };
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_EQ((Log{"begin", "current", "end"}), g_script.log);
    EXPECT_EQ(nullptr, probe.GetEventRef()) << "reset after the dispatch";
    EXPECT_EQ(0u, Probe::Depth());
    EXPECT_EQ(paramErr, probe.CallNext()) << "outside a dispatch";
}

TEST_F(EventHandlerTest, NullUserDataOrARemovedObjectIsNotDispatched)
{
    Probe probe;
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &event);
    EXPECT_EQ(eventNotHandledErr, InvokeEventHandlerUPP(nullptr, event, nullptr, probe.Upp()));

    ASSERT_EQ(noErr, probe.Install(m_target));
    probe.Remove();
    EXPECT_FALSE(probe.Installed());
    // The probe is still alive here but removed, so even its valid address as user data must not
    // start a phase.
    EXPECT_EQ(eventNotHandledErr, InvokeEventHandlerUPP(nullptr, event, &probe, probe.Upp()));
    EXPECT_EQ(eventNotHandledErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_TRUE(g_script.log.empty());
    EXPECT_EQ(noErr, probe.Remove()) << "removing twice is harmless";
    ReleaseEvent(event);
}

TEST_F(EventHandlerTest, BeginPhaseThatHandlesSuppressesCurrentButNotEnd)
{
    Probe probe;
    probe.Install(m_target);
    // Begin's noErr settles the result: current is skipped, and the paramErr that end returns does
    // not replace it.
    g_script.begin = [](Probe*) { return OSStatus(noErr); };
    g_script.current = [](Probe*) { return OSStatus(paramErr); };
    g_script.end = [](Probe*) { return OSStatus(paramErr); };
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_EQ((Log{"begin", "end"}), g_script.log);
}

TEST_F(EventHandlerTest, ObjectDeletingItselfInCurrentPhaseSkipsTheRest)
{
    auto* probe = new Probe;
    probe->Install(m_target);
    // The status returned after the delete still reaches the sender, but the end phase is left out
    // because it would run on a freed object.
    g_script.current = [](Probe* p) {
        delete p;
        return OSStatus(noErr);
    };
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_EQ((Log{"begin", "current"}), g_script.log);
    EXPECT_EQ(0u, Probe::Depth());
    // The handler went with the object.
    g_script.log.clear();
    EXPECT_EQ(eventNotHandledErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_TRUE(g_script.log.empty());
}

TEST_F(EventHandlerTest, ObjectDeletedInANestedDispatchToItselfIsNotTouchedByTheOuterOne)
{
    auto* probe = new Probe;
    probe->Install(m_target);
    int depth = 0;
    size_t innerStack = 0;
    // The first call sends the same event again; the second, with both dispatches on the stack,
    // deletes the probe. Neither dispatch may go on to its end phase, so the log holds no end.
    g_script.current = [&](Probe* p) {
        if (depth++ == 0) {
            EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
            return OSStatus(noErr);
        }
        innerStack = Probe::Depth();
        delete p;
        return OSStatus(noErr);
    };
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_EQ(2u, innerStack);
    EXPECT_EQ((Log{"begin", "current", "begin", "current"}), g_script.log);
    EXPECT_EQ(0u, Probe::Depth());
}

TEST_F(EventHandlerTest, NestedDispatchToItselfResetsTheCurrentEvent)
{
    Probe probe;
    probe.Install(m_target);
    int depth = 0;
    // afterInner starts as null, the value expected at the end, so this flag proves that the line
    // that reads the event was reached.
    bool read = false;
    EventRef afterInner = nullptr;
    g_script.current = [&](Probe* p) {
        if (depth++ == 0) {
            EXPECT_NE(nullptr, p->GetEventRef());
            Send(kEventClassControl, kEventControlHit);
            // The inner dispatch has cleared the object's event, and it is not restored for the
            // outer one. A handler that needs its event after a nested send has to keep it
            // beforehand.
            afterInner = p->GetEventRef();
            read = true;
        }
        return OSStatus(noErr);
    };
    Send(kEventClassControl, kEventControlHit);
    EXPECT_TRUE(read);
    EXPECT_EQ(nullptr, afterInner);
}

TEST_F(EventHandlerTest, EscapingExceptionsBecomeOnePostedErrorEvent)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        SInt32 code;
    };
    // The code reported is the exception's own for a TQXException, here paramErr, which is -50; it
    // is -108 for bad_alloc and 0 for a thrown int such as 42.
    const Case cases[] = {
        {"TQXException", [] { tqxThrowError(paramErr, __FILE__, __LINE__); }, -50},
        {"bad_alloc", [] { throw std::bad_alloc(); }, -108},
        {"anything else", [] { throw 42; }, 0},
    };
    // Static because catchError has to be free of captures to convert to a plain handler function.
    static std::vector<TQX_ERROR> reports;
    auto catchError = [](EventHandlerCallRef, EventRef event, void*) -> OSStatus {
        TQX_ERROR error;
        EXPECT_EQ(noErr, GetEventParameter(event, kEventParamTQXError, typeTQXError, nullptr, sizeof(error),
                                           nullptr, &error));
        reports.push_back(error);
        return noErr;
    };
    const EventTypeSpec errorEvent = {kEventClassTQXError, kEventTQXError};
    EventHandlerRef errorHandler = nullptr;
    InstallApplicationEventHandler(catchError, 1, &errorEvent, nullptr, &errorHandler);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        g_script = Script{};
        Probe probe;
        probe.Install(m_target);
        g_script.current = [&](Probe*) -> OSStatus {
            c.fail();
            return noErr;
        };
        // The exception stops at the dispatcher: the event counts as not handled, the end phase is
        // skipped and the current event is cleared.
        EXPECT_EQ(eventNotHandledErr, Send(kEventClassControl, kEventControlHit));
        EXPECT_EQ((Log{"begin", "current"}), g_script.log);
        EXPECT_EQ(nullptr, probe.GetEventRef());
        // The report is posted rather than sent, so it waits in the queue until the loop runs and
        // only then reaches catchError.
        ASSERT_EQ(1u, GetNumEventsInQueue(GetMainEventQueue()));
        RunCurrentEventLoop(0);
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(c.code, reports[0].nErrorCode);
        EXPECT_EQ(kEventClassControl, reports[0].uEventClass);
        EXPECT_EQ(kEventControlHit, reports[0].uEventKind);
        EXPECT_EQ(0, reports[0].strError[0]);
    }
    RemoveEventHandler(errorHandler);
}

TEST_F(EventHandlerTest, ExceptionFromEndPhaseKeepsTheEarlierResult)
{
    Probe probe;
    probe.Install(m_target);
    g_script.current = [](Probe*) { return OSStatus(noErr); };
    // Current has already answered noErr when this throws, so the sender still gets noErr. The
    // posted report stays queued until TearDown flushes it.
    g_script.end = [](Probe*) -> OSStatus { throw std::bad_alloc(); };
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_EQ(1u, GetNumEventsInQueue(GetMainEventQueue()));
}

TEST_F(EventHandlerTest, InstallingAgainAccumulatesTypesOnTheFirstTarget)
{
    Probe probe;
    ASSERT_EQ(noErr, probe.Install(m_target));
    WindowRef other = NewWindow();
    // The object is already installed, so the target given here is not used: kDraw joins kHit on
    // the first window, and the call still returns noErr.
    ASSERT_EQ(noErr, probe.InstallCarbonEventHandler(GetWindowEventTarget(other), 1, &kDraw));

    g_script.current = [](Probe*) { return OSStatus(noErr); };
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlDraw));
    m_target = GetWindowEventTarget(other);
    g_script.log.clear();
    Send(kEventClassControl, kEventControlDraw);
    EXPECT_TRUE(g_script.log.empty()) << "the second target is ignored";

    m_target = GetWindowEventTarget(m_window);
    ASSERT_EQ(noErr, probe.RemoveEventTypes(1, &kDraw));
    EXPECT_EQ(eventNotHandledErr, Send(kEventClassControl, kEventControlDraw));
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
}

TEST_F(EventHandlerTest, InstallRefusesMissingArgumentsAndTypeChangesNeedAnInstalledObject)
{
    Probe probe;
    EXPECT_EQ(paramErr, probe.InstallCarbonEventHandler(nullptr, 1, &kHit));
    EXPECT_EQ(paramErr, probe.InstallCarbonEventHandler(m_target, 1, nullptr));
    // Both arguments are valid here; the calls fail because there is no installed handler to
    // change.
    EXPECT_EQ(paramErr, probe.AddEventTypes(1, &kDraw));
    EXPECT_EQ(paramErr, probe.RemoveEventTypes(1, &kDraw));
}

TEST_F(EventHandlerTest, CallNextRunsTheRestOfTheChainNow)
{
    static int lower = 0;
    auto lowerHandler = [](EventHandlerCallRef, EventRef, void*) -> OSStatus {
        ++lower;
        return paramErr;
    };
    EventHandlerRef lowerRef = nullptr;
    // Installed before the probe, so it lies below it in the chain: the platform calls the latest
    // handler first.
    InstallEventHandler(m_target, lowerHandler, 1, &kHit, nullptr, &lowerRef);
    Probe probe;
    probe.Install(m_target);
    OSStatus next = noErr;
    g_script.current = [&](Probe* p) {
        next = p->CallNext();
        EXPECT_EQ(1, lower);
        // Not handled would normally send the event on down the chain; since CallNext has already
        // taken it there, the counter has to stay at 1.
        return OSStatus(eventNotHandledErr);
    };
    lower = 0;
    Send(kEventClassControl, kEventControlHit);
    EXPECT_EQ(paramErr, next);
    EXPECT_EQ(1, lower) << "the rest of the chain runs once";
    RemoveEventHandler(lowerRef);
}

namespace {

// Receives the patcher's calls through static functions; data is the object given to the patcher,
// so the calls land in that listener's own list.
struct Listener {
    std::vector<std::string> calls;
    static OSStatus First(EventHandlerCallRef, EventRef, void* data)
    {
        static_cast<Listener*>(data)->calls.push_back("first");
        return noErr;
    }
    static OSStatus Second(EventHandlerCallRef, EventRef, void* data)
    {
        static_cast<Listener*>(data)->calls.push_back("second");
        return noErr;
    }
};

}  // namespace

TEST_F(EventHandlerTest, PatcherInstalledTwiceKeepsItsFirstObjectAndFunction)
{
    Listener a, b;
    TQXCarbonEventPatcherT<Listener> patcher;
    ASSERT_EQ(noErr, patcher.Install(m_target, kEventClassControl, kEventControlHit, &a, Listener::First));
    EXPECT_EQ(paramErr, patcher.Install(m_target, kEventClassControl, kEventControlHit, &b, Listener::Second));
    EXPECT_EQ(&a, patcher.GetHandlerObject());
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_EQ(std::vector<std::string>{"first"}, a.calls);
    EXPECT_TRUE(b.calls.empty());
}

TEST_F(EventHandlerTest, PatcherWithoutCurrentFunctionHandlesNothing)
{
    Listener a;
    // The function arguments run current, begin, end; here current is null and begin alone answers
    // noErr.
    TQXCarbonEventPatcherT<Listener> patcher(m_target, 1, &kHit, &a, nullptr, Listener::First);
    EXPECT_EQ(noErr, Send(kEventClassControl, kEventControlHit)) << "the begin function handles";
    // Second also returns noErr, but an end function's answer does not decide the result, so the
    // send reports not handled although the function ran.
    TQXCarbonEventPatcherT<Listener> endOnly(m_target, 1, &kDraw, &a, nullptr, nullptr, Listener::Second);
    EXPECT_EQ(eventNotHandledErr, Send(kEventClassControl, kEventControlDraw));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), a.calls);
}

TEST_F(EventHandlerTest, DestroyedPatcherNoLongerReceives)
{
    Listener a;
    {
        TQXCarbonEventPatcherT<Listener> patcher(m_target, kEventClassControl, kEventControlHit, &a, Listener::First);
    }
    EXPECT_EQ(eventNotHandledErr, Send(kEventClassControl, kEventControlHit));
    EXPECT_TRUE(a.calls.empty());
}
