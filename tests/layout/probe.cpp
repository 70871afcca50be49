// One include, compiled with what the probe's links give it; CMakeLists.txt
// beside this file says which header and which links.
#include FONTLOOP_PROBE_HEADER
