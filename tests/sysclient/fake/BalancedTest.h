// Base fixture of the client tests: resets the fake C entries and, after
// every test, checks that no fake holds a reference and every string handed
// out was freed. Keep handles in the test body, not in the fixture, so that
// they are gone by then.
#pragma once

#include <gtest/gtest.h>

#include "tests/sysclient/fake/FakeObject.h"
#include "tests/sysclient/fake/FakeSysApi.h"

namespace fake {

class BalancedTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSysApi(); }
    void TearDown() override { EXPECT_NO_OUTSTANDING_REFERENCES(); }
};

}  // namespace fake
