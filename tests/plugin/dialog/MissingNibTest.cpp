// A bundle whose interface description is missing, loaded by path as a host
// loads it: the dialog object is made, its window is not, and the host sees
// the null window. A process of its own, so that no other copy of the
// bundle is registered under the same identifier.
#include <gtest/gtest.h>

#include <filesystem>

#include "HostSession.h"
#include "PluginBundle.h"
#include "platform/Headless.h"

using namespace epihost;

TEST(DialogRequestsWithoutNib, CreateReportsTheMissingWindowByANullWindow)
{
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(FN_BINARY_DIR) / "dialog_test_bundle_without_nib" / "FractalNoise.plugin";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy(FN_BUNDLE_DIR, copy, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(copy / "Contents" / "Resources" / "DialogSettings.nib"));

    headless::Reset();
    HostSession session;
    PluginBundle bundle(copy.string());
    ASSERT_EQ(session.Call(bundle, EPISEL_INIT_FIXED_PARAM), 0);
    EPIRECORD& record = session.Record();
    EXPECT_EQ(session.Call(bundle, EPISEL_CREATE_SETTING_DIALOG), 0);
    EXPECT_EQ(record.hDialogWindow, nullptr);
    EXPECT_NE(record.pDialog, nullptr);
    EXPECT_EQ(session.Call(bundle, EPISEL_DESTROY_SETTING_DIALOG), 0);
    EXPECT_EQ(record.pDialog, nullptr);
    EXPECT_EQ(record.hDialogWindow, nullptr);
}
