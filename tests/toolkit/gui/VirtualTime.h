// Times on the virtual clock are sums of the delays and intervals asked
// for, so they match the expected ones up to rounding of the sums.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/Events.h"

inline void ExpectTimes(const std::vector<EventTime>& expected, const std::vector<EventTime>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-9) << "at index " << i;
}
