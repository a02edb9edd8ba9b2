/*
 * Maps a boost level to a scheduling policy and a nice value.
 */
#include "Priority.h"

#include <sched.h>
#include <sys/resource.h>

namespace sw {

void SetProcessPriority(int boost) {
    switch (boost) {
        case 0: {
            sched_param normal{};
            // Ends a real-time policy set by an earlier call; SCHED_OTHER requires priority 0.
            sched_setscheduler(0, SCHED_OTHER, &normal);
            setpriority(PRIO_PROCESS, 0, 0);
            break;
        }
        case 1:
            setpriority(PRIO_PROCESS, 0, -10);
            break;
        case 2: {
            sched_param realTime{};
            realTime.sched_priority = sched_get_priority_min(SCHED_RR);
            // Without the right to SCHED_RR, the strongest nice value is tried instead.
            if (sched_setscheduler(0, SCHED_RR, &realTime) != 0) setpriority(PRIO_PROCESS, 0, -20);
            break;
        }
        default:
            break;
    }
}

}  // namespace sw
