/*
 * Runs the engine with 3 in a temporary directory and expects the result 1.
 */
#include <gtest/gtest.h>
#include "test_support.h"
TEST(Smoke, RejectsRequest) {
    korval::testing::TempDir dir;
    EXPECT_EQ(korval::testing::runEngine(dir.path(), 3), 1);
}
