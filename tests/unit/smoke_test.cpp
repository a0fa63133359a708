/*
 * Checks only that the GoogleTest program builds, starts and runs a test.
 */
#include <gtest/gtest.h>
TEST(Smoke, Runs) { EXPECT_EQ(2, 1 + 1); }
