// How many processors this process may run on.
#pragma once

namespace fontloop {

// The processors of the calling thread's affinity, at least one: a service
// started under taskset, or in a container given two of the machine's
// cores, runs on those alone, and more threads than that only take turns.
unsigned UsableProcessors();

}  // namespace fontloop
