#include <gtest/gtest.h>

#include "settings/Setup.h"
#include "support/TempHome.h"

TEST(Setup, StartsWithRegisteredDefaults) {
    TempHome home;
    ::Setup setup;
    setup.awakeFromNibx();
    EXPECT_EQ(setup.moduleCount(), 4);
}
