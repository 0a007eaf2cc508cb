// The host's side of the dialog protocol, against a stand-in dialog: the
// composite request is answered at once and the image arrives afterwards
// from the event loop, refusals make the dialog retry, and every call is
// recorded with its arguments.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DialogHost.h"
#include "platform/Carbon.h"
#include "platform/Headless.h"

using namespace epihost;
namespace fs = std::filesystem;

namespace {

// Each test gets a plugin bundle on disk whose executable is the probe library, and a session,
// bundle and host built on it. The tests then compare two records of the same traffic: the probe's
// own log (Events) and the session's list of calls (Requests).
class DialogProtocol : public ::testing::Test {
protected:
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    fs::path dir = fs::path(::testing::TempDir()) /
                   ("probe_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".plugin");
    std::unique_ptr<HostSession> session;
    std::unique_ptr<PluginBundle> bundle;
    std::unique_ptr<DialogHost> host;

    void SetUp() override
    {
        headless::Reset();
        fs::remove_all(dir);
        fs::create_directories(dir / "Contents");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before PluginBundle is given the folder.
        std::ofstream(dir / "Contents" / "Info.json")
            << R"({"CFBundleIdentifier": "test.probe", "CFBundleExecutable": ")" << DIALOG_PROBE_SO << "\"}";
        session = std::make_unique<HostSession>();
        bundle = std::make_unique<PluginBundle>(dir);
        host = std::make_unique<DialogHost>(*session, *bundle);
    }
    void TearDown() override
    {
        // Reverse order of creation: the host was built from the session and the bundle, so it
        // goes before them, and the folder goes last.
        host.reset();
        bundle.reset();
        session.reset();
        fs::remove_all(dir);
    }

    std::string Events()
    {
        // RTLD_NOLOAD gives a handle only if the library is already loaded, so this reads the log
        // of the probe the host is using and never loads one of its own. The handle adds a
        // reference, which dlclose drops once the text has been copied.
        void* lib = dlopen(DIALOG_PROBE_SO, RTLD_NOW | RTLD_NOLOAD);
        auto* events = lib ? reinterpret_cast<const char* (*)()>(dlsym(lib, "ProbeEvents")) : nullptr;
        std::string text = events ? events() : "probe not loaded";
        if (lib)
            dlclose(lib);
        return text;
    }
    // The composite requests alone, in call order, as pairs of the flag the dialog passed and the
    // result it got.
    std::vector<std::pair<SInt32, SInt32>> Requests()
    {
        std::vector<std::pair<SInt32, SInt32>> r;
        for (const DialogCall& c : session->DialogCalls())
            if (c.proc == Proc::RequestComposite)
                r.emplace_back(c.flag, c.result);
        return r;
    }
};

TEST_F(DialogProtocol, AnAcceptedRequestIsDeliveredFromTheLoopAfterItReturns)
{
    Offscreen& image = session->CreateOffscreen(64, 48, 32);
    host->SetCompositeImage(&image);
    ASSERT_NE(host->Open(EPIDIALOG_APPLY_ON_OK), nullptr);
    EXPECT_EQ(Events(), "open flags 1 available 1;request 1 -> 1;");
    EXPECT_EQ(host->PendingDeliveries(), 1);

    // A timeout of 0 handles what is already due without waiting, which is enough for the pending
    // delivery.
    RunCurrentEventLoop(0);
    EXPECT_EQ(Events(), "open flags 1 available 1;request 1 -> 1;composite 64x48;");
    EXPECT_EQ(host->PendingDeliveries(), 0);
    EXPECT_EQ(session->Record().hCompositeImage, nullptr);  // valid with code 3 only
    EXPECT_EQ(Requests(), (std::vector<std::pair<SInt32, SInt32>>{{1, 1}}));

    // One request, one image: the loop turning again brings nothing more.
    RunCurrentEventLoop(0.5);
    EXPECT_EQ(Events(), "open flags 1 available 1;request 1 -> 1;composite 64x48;");
}

TEST_F(DialogProtocol, RefusalsMakeTheDialogRetryOnceWithZero)
{
    Offscreen& image = session->CreateOffscreen(8, 8, 32);
    host->SetCompositeImage(&image);
    const struct {
        int refusals;
        // With one refusal the dialog asks with 1 and gets 0, then asks with 0 and gets 1, so the
        // image comes. With two, both requests get 0 and the dialog does not ask a third time.
        std::vector<std::pair<SInt32, SInt32>> requests;
        bool delivered;
    } cases[] = {
        {0, {{1, 1}}, true},
        {1, {{1, 0}, {0, 1}}, true},
        {2, {{1, 0}, {0, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusals);
        // The session outlives each case, so without this Requests() would still list the calls of
        // the cases before.
        session->ClearDialogCalls();
        host->RefuseRequests(c.refusals);
        host->Open(0);
        RunCurrentEventLoop(0);
        EXPECT_EQ(Requests(), c.requests);
        // The last case expects no composite text after two cases that had it, so this relies on
        // the probe's log starting anew with each opening.
        EXPECT_EQ(Events().find("composite 8x8") != std::string::npos, c.delivered) << Events();
        host->Close();
    }
}

TEST_F(DialogProtocol, WithoutAnImageNothingIsAvailableAndEveryRequestIsRefused)
{
    // No image has been set and RefuseRequests is not called: the missing image alone makes both
    // requests fail.
    host->Open(0);
    RunCurrentEventLoop(0);
    EXPECT_EQ(Events(), "open flags 0 available 0;request 1 -> 0;request 0 -> 0;");

    // The host gets an image: an update lets the dialog ask again.
    Offscreen& image = session->CreateOffscreen(5, 3, 32);
    host->SetCompositeImage(&image);
    EXPECT_EQ(host->Notify(EPINOTIFY_UPDATE), 0);
    RunCurrentEventLoop(0);
    // Searched for rather than compared whole, because the log still holds the refused requests
    // from the opening.
    EXPECT_NE(Events().find("update;request 1 -> 1;composite 5x3;"), std::string::npos) << Events();
}

TEST_F(DialogProtocol, ClosingDropsDeliveriesNotYetMade)
{
    Offscreen& image = session->CreateOffscreen(8, 8, 32);
    host->SetCompositeImage(&image);
    host->Open(0);
    // Closed before the loop has run, while the accepted request still waits for its image; the
    // log below must go from the request to destroy with no composite between.
    host->Close();
    RunCurrentEventLoop(0);
    EXPECT_EQ(Events(), "open flags 0 available 1;request 1 -> 1;destroy;");
    EXPECT_EQ(session->Record().hDialogWindow, nullptr);
    EXPECT_FALSE(host->IsOpen());
}

TEST_F(DialogProtocol, NotificationsGiveTheResultAndTellTheObserver)
{
    std::vector<std::string> seen;
    // Both kinds of event go into one list as text, so the comparison at the end also checks their
    // order.
    host->SetObserver([&](const DialogEvent& e) {
        seen.push_back(e.kind == DialogEvent::Kind::Composite
                           ? "composite " + std::to_string(e.image->Width())
                           : "notify " + std::to_string(e.code) + " result " + std::to_string(e.result));
    });
    Offscreen& image = session->CreateOffscreen(7, 7, 32);
    host->SetCompositeImage(&image);
    host->Open(0);
    RunCurrentEventLoop(0);
    EXPECT_EQ(host->Notify(EPINOTIFY_OK), 1);
    host->Close();
    host->Open(4);  // the probe refuses OK
    EXPECT_EQ(host->Notify(EPINOTIFY_OK), 0);
    // The delivery shows up twice, as the composite event and then as notification 3. The second
    // opening adds only its refused OK, since the loop is not run again after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"composite 7", "notify 3 result 0", "notify 1 result 1",
                                              "notify 1 result 0"}));
}

TEST(DialogCalls, TheValueCallsAreRecordedWithTheirArgumentsAndActOnTheHostsValues)
{
    // Sets the headless clock to 2.5, the time the first recorded call must carry.
    headless::Reset(2.5);
    HostSession s;
    std::vector<Proc> observed;
    s.SetDialogCallObserver([&](const DialogCall& c) { observed.push_back(c.proc); });
    int changed = 0;
    // Counts the SettingsChanged call alone: the two SetValue calls must leave the count at 1.
    s.SetSettingsChangedHandler([&](EPIOBJ) { ++changed; });

    // The value comes first, then the parameter's index.
    s.ParamProcs().SetValue(250, 1);
    double out = 0;
    s.ParamProcs().GetValue(&out, 1);
    s.ParamProcs().SettingsChanged(s.Record().hSettings);
    s.ParamProcs().SetValue(3, 7);  // no such parameter: recorded, reported, not stored

    EXPECT_EQ(out, 250);
    EXPECT_EQ(s.ParamValue(1), 250);
    EXPECT_EQ(changed, 1);
    const auto& calls = s.DialogCalls();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].proc, Proc::SetValue);
    EXPECT_EQ(calls[0].index, 1);
    EXPECT_EQ(calls[0].value, 250);
    EXPECT_EQ(calls[0].time, 2.5);
    EXPECT_EQ(calls[1].proc, Proc::GetValue);
    // For GetValue the record holds the value handed back to the caller.
    EXPECT_EQ(calls[1].value, 250);
    EXPECT_EQ(calls[2].proc, Proc::SettingsChanged);
    EXPECT_EQ(calls[3].index, 7);
    // The one error comes from index 7; that call is still recorded and observed like the others.
    EXPECT_EQ(s.Errors().size(), 1u);
    EXPECT_EQ(observed, (std::vector<Proc>{Proc::SetValue, Proc::GetValue, Proc::SettingsChanged, Proc::SetValue}));
}

}  // namespace
