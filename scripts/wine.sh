#!/bin/sh
# Starts a Windows program under wine as every test stage starts one: with
# the address space laid out without randomization (setarch -R), which the
# processes the program starts inherit.
#
# Why: Debian 12's wine64 runs without wine's preloader, so a wine process
# reserves the addresses that Windows keeps fixed (0x7ff00000 to 0x7fff0000,
# the shared user data page at 0x7ffe0000 among them) only after the C
# library has placed its heap. With randomization the kernel puts that heap
# over the range about once in 7,000 starts, and the process then ends with
# status 1 before it runs anything, saying nothing. docs/testing.md has the
# figures; scripts/wine-start-loop.sh measures them.
#
# Where the system refuses that personality (some container sandboxes do),
# wine starts as it is.
if setarch -R true 2>/dev/null; then exec setarch -R wine "$@"; fi
exec wine "$@"
