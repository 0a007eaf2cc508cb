// The archive stream through the procedure table.
#include <gtest/gtest.h>

#include <cmath>

#include "HostSession.h"

using namespace epihost;

namespace {

// Drives the archive procedures the way a plug-in would, through the table in the session's
// record, then inspects the Archive object and the session's error list behind them. Values go in
// one after another, StartLoading turns the archive round, and reads take them out in the same
// order. A misused call is reported to the session, and a read that fails leaves the caller's
// variable as it was.
class ArchiveProcs : public ::testing::Test {
protected:
    HostSession session;
    // Bound through session, so session has to stay declared above it: members are initialised in
    // declaration order.
    EPIARCHIVEPROCS& procs = *session.Record().pArchiveProcs;
};

TEST_F(ArchiveProcs, WrittenValuesReadBackWithTheirTypes)
{
    Archive& a = session.CreateArchive(Archive::Mode::Writing);
    EXPECT_EQ(procs.IsLoading(a.Obj()), 0);
    procs.WriteLong(a.Obj(), -5);
    procs.WriteULong(a.Obj(), 0x80FF00FFu);
    procs.WriteDouble(a.Obj(), -0.0);
    ASSERT_EQ(a.Values().size(), 3u);
    EXPECT_EQ(a.Values()[1], ArchiveValue::ULong(0x80FF00FFu));

    a.StartLoading();
    EXPECT_NE(procs.IsLoading(a.Obj()), 0);
    SInt32 l = 0;
    UInt32 u = 0;
    double d = 1;
    procs.ReadLong(a.Obj(), &l);
    procs.ReadULong(a.Obj(), &u);
    procs.ReadDouble(a.Obj(), &d);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(u, 0x80FF00FFu);
    // Negative zero compares equal to 0, so only signbit shows that the sign came back.
    EXPECT_TRUE(d == 0 && std::signbit(d));
    EXPECT_TRUE(session.Errors().empty());
    EXPECT_FALSE(a.Failed());
}

TEST_F(ArchiveProcs, ReadingPastTheEndReportsAndLeavesTheOutputAlone)
{
    Archive& a = session.CreateArchive(Archive::Mode::Loading, {ArchiveValue::Long(1)});
    SInt32 l = 0;
    procs.ReadLong(a.Obj(), &l);
    SInt32 untouched = 77;
    double d = 2.5;
    procs.ReadLong(a.Obj(), &untouched);
    procs.ReadDouble(a.Obj(), &d);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(a.Failed());
    EXPECT_NE(a.FirstError().find("past the end"), std::string::npos);
    // Each read past the end adds its own error; FirstError keeps the text of the earliest.
    EXPECT_EQ(session.Errors().size(), 2u);
}

TEST_F(ArchiveProcs, ATypeMismatchIsReportedAndStaysInStep)
{
    Archive& a = session.CreateArchive(Archive::Mode::Loading, {ArchiveValue::Double(3.5), ArchiveValue::Long(9)});
    SInt32 l = 4;
    procs.ReadLong(a.Obj(), &l);  // value 1 is a double
    EXPECT_EQ(l, 4);
    // The mismatched read used up its value, so this one reaches Long(9) instead of meeting the
    // double again.
    procs.ReadLong(a.Obj(), &l);
    EXPECT_EQ(l, 9);
    ASSERT_EQ(session.Errors().size(), 1u);
    EXPECT_NE(session.Errors()[0].find("is a double, read as long"), std::string::npos);
}

TEST_F(ArchiveProcs, DirectionAndCloseAreEnforced)
{
    Archive& loading = session.CreateArchive(Archive::Mode::Loading, {ArchiveValue::Long(1)});
    procs.WriteLong(loading.Obj(), 5);
    EXPECT_EQ(loading.Values().size(), 1u);
    Archive& writing = session.CreateArchive(Archive::Mode::Writing);
    SInt32 l = 3;
    procs.ReadLong(writing.Obj(), &l);
    EXPECT_EQ(l, 3);
    procs.Close(writing.Obj());
    EXPECT_TRUE(writing.IsClosed());
    procs.WriteLong(writing.Obj(), 1);
    EXPECT_TRUE(writing.Values().empty());
    // One error each for writing while loading, reading while writing, and writing after Close.
    EXPECT_EQ(session.Errors().size(), 3u);
}

TEST_F(ArchiveProcs, AnObjectOfAnotherKindIsRefused)
{
    HostHandle& h = session.CreateHandle(8);
    procs.WriteLong(h.Obj(), 1);
    SInt32 x = 0;
    procs.ReadLong(nullptr, &x);
    EXPECT_EQ(procs.IsLoading(h.Obj()), 0);
    // The write to a handle, the read from null and the IsLoading query on a handle each count
    // once.
    EXPECT_EQ(session.Errors().size(), 3u);
}

}  // namespace
