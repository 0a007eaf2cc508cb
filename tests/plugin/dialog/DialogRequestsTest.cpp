// Selectors 5, 6 and 7 as a host calls them: the dialog object and its
// window in the record, the notification codes, and closing.
#include "SettingsDialogFixture.h"


using namespace dialogtest;

namespace {

class DialogRequests : public SettingsDialogTest {
protected:
    SInt32 Call(UInt32 selector) { return session.Call(bundle, selector); }

    // Everything a notification could change on the host's side.
    std::vector<uint8_t> Snapshot()
    {
        std::vector<uint8_t> s;
        auto add = [&](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            s.insert(s.end(), b, b + n);
        };
        add(&session.Record(), sizeof(EPIRECORD));
        add(session.Settings().Data(), 100);
        add(session.ParamValues(), 5 * sizeof(double));
        return s;
    }
};

}  // namespace

TEST_F(DialogRequests, CreateStoresTheObjectAndItsWindow)
{
    EPIRECORD& record = session.Record();
    record.pDialog = reinterpret_cast<void*>(0x1);  // whatever the host left there
    EXPECT_EQ(Call(EPISEL_CREATE_SETTING_DIALOG), 0);
    ASSERT_NE(record.pDialog, nullptr);
    ASSERT_NE(record.hDialogWindow, nullptr);
    EXPECT_NE(record.pDialog, reinterpret_cast<void*>(0x1));
    window = static_cast<WindowRef>(record.hDialogWindow);
    EXPECT_TRUE(IsValidWindowPtr(window));
    // The 46 controls of the nib, each attached under its ID.
    for (SInt32 id : {91, 92, 93, 94, 95, 100, 101, 102, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                      115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132,
                      133, 134, 135, 136, 137, 138, 139, 140, 141})
        EXPECT_NE(Control(id), nullptr) << id;

    EXPECT_EQ(Call(EPISEL_DESTROY_SETTING_DIALOG), 0);
    EXPECT_EQ(record.pDialog, nullptr);
    EXPECT_EQ(record.hDialogWindow, nullptr);
    EXPECT_FALSE(IsValidWindowPtr(window));
}

TEST_F(DialogRequests, NotifyAnswersOnlyTheThreeCodes)
{
    EPIRECORD& record = session.Record();
    ASSERT_EQ(Call(EPISEL_CREATE_SETTING_DIALOG), 0);
    window = static_cast<WindowRef>(record.hDialogWindow);
    RunCurrentEventLoop(0.05);
    session.ClearDialogCalls();

    // Unknown codes: result 0 and nothing changed anywhere.
    for (SInt32 code : {0, 4, -1, 0x7FFFFFFF}) {
        record.nDialogNotify = code;
        record.nDialogResult = 12345;
        const std::vector<uint8_t> before = Snapshot();
        EXPECT_EQ(Call(EPISEL_DIALOG_NOTIFY), 0) << code;
        EXPECT_EQ(Snapshot(), before) << code;
    }
    // Codes 2 and 3 leave the result alone; code 1 writes it.
    record.nDialogNotify = EPINOTIFY_UPDATE;
    record.nDialogResult = 12345;
    EXPECT_EQ(Call(EPISEL_DIALOG_NOTIFY), 0);
    EXPECT_EQ(record.nDialogResult, 12345);

    Offscreen& image = MakeComposite(20, 10);
    record.nDialogNotify = EPINOTIFY_COMPOSITE;
    record.hCompositeImage = image.Obj();
    EXPECT_EQ(Call(EPISEL_DIALOG_NOTIFY), 0);
    EXPECT_EQ(record.nDialogResult, 12345);
    record.hCompositeImage = nullptr;
    EXPECT_GT(Count(Proc::DrawToPort), 0u);

    record.nDialogNotify = EPINOTIFY_OK;
    EXPECT_EQ(Call(EPISEL_DIALOG_NOTIFY), 0);
    EXPECT_EQ(record.nDialogResult, 0);  // live mode stores nothing on OK
    EXPECT_EQ(Call(EPISEL_DESTROY_SETTING_DIALOG), 0);
}

TEST_F(DialogRequests, ADeliveryWithoutAnImageIsIgnored)
{
    EPIRECORD& record = session.Record();
    ASSERT_EQ(Call(EPISEL_CREATE_SETTING_DIALOG), 0);
    session.ClearDialogCalls();
    record.nDialogNotify = EPINOTIFY_COMPOSITE;
    record.hCompositeImage = nullptr;
    EXPECT_EQ(Call(EPISEL_DIALOG_NOTIFY), 0);
    EXPECT_EQ(Count(Proc::DrawToPort), 0u);
    EXPECT_EQ(Call(EPISEL_DESTROY_SETTING_DIALOG), 0);
}

TEST_F(DialogRequests, ClosingTwiceInARowIsHarmless)
{
    EPIRECORD& record = session.Record();
    ASSERT_EQ(Call(EPISEL_CREATE_SETTING_DIALOG), 0);
    EXPECT_EQ(Call(EPISEL_DESTROY_SETTING_DIALOG), 0);
    // The record no longer names a dialog: a stray second request finds none.
    EXPECT_EQ(Call(EPISEL_DESTROY_SETTING_DIALOG), 0);
    record.nDialogNotify = EPINOTIFY_OK;
    record.nDialogResult = 7;
    EXPECT_EQ(Call(EPISEL_DIALOG_NOTIFY), 0);
    EXPECT_EQ(record.nDialogResult, 7);
}
