/*
 * Checks that a new waveform can render a block of 64 samples and has 8 breakpoints.
 */
#include <gtest/gtest.h>
#include "support.h"
TEST(Smoke, Constructs) {
    test::fresh_process();
    stoky_waveform w;
    float buf[64];
    w.get_block(buf, 64);
    EXPECT_EQ(w.get_num_breakpoints(), 8u);
}
