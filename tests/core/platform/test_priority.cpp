// The process priority classes, and that a refused raise is ignored.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Priority.h"

using sw::SetProcessPriority;

TEST(ProcessPriority, ClassesSetTheNiceValueOrAreIgnored) {
    const int before = getpriority(PRIO_PROCESS, 0);
    SetProcessPriority(1);
    const int high = getpriority(PRIO_PROCESS, 0);
    if (geteuid() == 0) {
        EXPECT_EQ(high, -10);
    } else {
        EXPECT_EQ(high, before);  // refused without privileges, and nothing breaks
    }
    SetProcessPriority(-1);       // no class selected: left as it is
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), high);
    SetProcessPriority(0);
    if (geteuid() == 0) {
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0);
    }
}
