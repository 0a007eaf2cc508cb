/*
 * Checks what TQXException carries from the throwing helpers to the catcher: error code, file and
 * line, including the default values, copying and an over-long file name.
 */
#include <gtest/gtest.h>

#include <string>

#include "tqxException.h"

TEST(TQXException, ThrowErrorCarriesCodeFileAndLine)
{
    try {
        tqxThrowError(-50, "x", 7);
        FAIL() << "tqxThrowError returned";
    } catch (const TQXException& e) {
        EXPECT_EQ(-50, e.GetErrorCode());
        EXPECT_STREQ("x", e.GetFile());
        EXPECT_EQ(7, e.GetLine());
    }
}

TEST(TQXException, DefaultIsEmptyAndCopyMembersCopiesAll)
{
    TQXException empty;
    EXPECT_STREQ("", empty.GetFile());
    EXPECT_EQ(0, empty.GetLine());
    EXPECT_EQ(0, empty.GetErrorCode());

    const TQXException source("file.cpp", 12, -108);
    empty.CopyMembers(source);
    EXPECT_STREQ("file.cpp", empty.GetFile());
    EXPECT_EQ(12, empty.GetLine());
    EXPECT_EQ(-108, empty.GetErrorCode());
}

TEST(TQXException, LongFileNamesAreCutToTheBuffer)
{
    const std::string longName(2000, 'a');
    const TQXException e(longName.c_str(), 1, 1);
    // The 2000 characters are cut to 1023, which leaves room for the terminating zero in a buffer
    // of 1024.
    EXPECT_EQ(1023u, std::string(e.GetFile()).size());
}

TEST(TQXException, ThrowIfErrorThrowsOnlyForFailuresAndNamesTheHeader)
{
    EXPECT_NO_THROW(tqxThrowIfError(noErr));
    try {
        tqxThrowIfError(-9874);
        FAIL() << "no exception for a failure";
    } catch (const TQXException& e) {
        EXPECT_EQ(-9874, e.GetErrorCode());
        // The recorded place is the header, where the check itself throws, not the line that
        // called it.
        EXPECT_NE(std::string::npos, std::string(e.GetFile()).find("tqxException.h"));
    }
}
