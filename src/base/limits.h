// Every limit of the service, each with the reason for its value; a limit
// that follows from others is computed from them. docs/http.md lists those a
// client can meet. The engine, a library of its own, keeps its limits in
// engine/engine_limits.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fontloop::limits {

// --- Requests as they arrive (net) ---

// The largest request header block taken; a larger one gets 431. A megabyte
// is many times what a browser sends with a request, and little enough that
// kArrivingBytes holds some thirty such requests at once. (A single field of
// 64 KiB or more gets 431 as well: Boost.Beast holds a field's name and value
// in at most 64 KiB each, however far below this the block is.)
inline constexpr std::uint32_t kMaxHeaderBytes = std::uint32_t{1} << 20;

// The longest request target (path and query) taken; a longer one gets
// 414. No page asks the service for more than a name and a signature, and
// a target is copied and decoded as it is served, so it is held to what a
// single header field may be.
inline constexpr std::size_t kMaxTargetBytes = 64 * 1024;

// The largest request body read; a larger one gets 413. No endpoint takes
// more than a pairing post (kMaxPairBodyBytes); a megabyte bounds what any
// other body costs as the header block's limit does.
inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{1} << 20;

// The memory that connections waiting for their clients may make the service
// hold together: requests still arriving (the pages of their buffers written
// to, their parsed heads and bodies) and answers made at once that their
// clients have not taken. Past it, the connection holding the most is given
// up: a request gets 503, an answer ends. It bounds what clients without the
// key can make the service hold: some fifteen of the largest requests (a
// head of a megabyte is held twice for a moment, read and then parsed),
// little for a desktop.
inline constexpr std::size_t kArrivingBytes = std::size_t{32} << 20;

// A connection's first read: a signed request fits in it. A request that
// outgrows it is read in steps of up to kMostRead.
inline constexpr std::size_t kFirstRead = 4096;
inline constexpr std::size_t kMostRead = 64 * 1024;

// Request memory from this size on gets pages of its own, which go back to
// the system the moment the request is done with them; smaller blocks come
// from the heap, which reuses them at once. On the heap, a burst of large
// requests from clients without the key would stay with the process for
// good.
inline constexpr std::size_t kRequestOwnPagesFrom = 64 * 1024;

// The room a request buffer takes once a request outgrows its first read:
// the largest head and two reads more, so that it is never copied again as
// it grows.
inline constexpr std::size_t kLargeRequestRoom = kMaxHeaderBytes + 2 * kMostRead;

// Blocks of kLargeRequestRoom kept for the next large request, so that a
// burst of them reuses the pages of those already done instead of faulting
// fresh ones in for each; two are enough for that, and the rest go back to
// the system.
inline constexpr std::size_t kKeptRequestBlocks = 2;

// How long a connection that closes after its answer goes on reading and
// dropping what its client still sends, so that the close never resets the
// connection before the client has read the answer's end: time for a
// client to read what the system still buffers, and to stop sending.
inline constexpr int kLingerMilliseconds = 2000;

// --- Answers (net) ---

// The most of a request that an answer given without the key repeats (an
// origin refused, the path a redirect leads to): enough for any name a
// person reads, little to hold for a client that never reads its answer.
inline constexpr std::size_t kMostEchoBytes = 4096;

// The piece of a file a worker reads and the event threads then write, on
// Windows, where the bytes cannot go from the file to the socket without a
// thread waiting on the client: what a connection sending a file holds at a
// time there.
inline constexpr std::size_t kSendChunkBytes = 256 * 1024;

// --- Font files (base, service) ---

// File buffers from this size on get pages of their own that go back to the
// system on release; smaller ones come from the heap, which hands the same
// pages out again and again. A freed buffer of tens of megabytes left on the
// heap would stay with the process, and such holes add up across files to
// several times the largest.
inline constexpr std::size_t kFileOwnPagesFrom = std::size_t{2} << 20;

// How many files ahead of those being read a list asks the disk to fetch,
// and how much of each: the first block the engine reads of every file (its
// header and table directories), so that many reads are in flight on a cold
// disk while the workers describe, and nothing a list does not read crowds
// the cache. Each file ahead holds a descriptor until it is read.
inline constexpr std::size_t kListFilesAhead = 16;
inline constexpr std::uint64_t kListAheadBytes = 8 * 1024;

// How many folders deep below a font directory a walk goes. Font folders
// nest a few levels; the bound keeps a walk finite whatever a platform
// reports.
inline constexpr std::size_t kMaxWalkDepth = 256;

// --- Standard output (app) ---

// The progress lines queued for standard output: some four thousand, far
// more than a stream that keeps up ever holds back; past it, lines are
// dropped and counted rather than waited for.
inline constexpr std::size_t kQueuedOutputBytes = 64 * 1024;

// --- Signatures (service) ---

// How far a request's time may lie from the service's clock, either way:
// what clients of the service have always been held to.
inline constexpr std::int64_t kTimeWindowSeconds = 15;

// --- Pairing ---

// Pairing work (a grant's or a revoke's write of the pairings file) that
// may wait for the one thread that does it; past it, a request gets 503. A
// person pairs one site at a time.
inline constexpr std::size_t kMostSideWorkWaiting = 8;

// How long a pairing window's ticket lasts: time for a person to read the
// window and decide.
inline constexpr std::int64_t kTicketSeconds = 120;

// The longest origin taken: a scheme ("https://"), a host of at most 253
// bytes, and a port (":65535"), with room.
inline constexpr std::size_t kMaxOriginLength = 280;

// The largest body a pairing post needs: an origin and a ticket, in JSON,
// with room for white space and members it ignores.
inline constexpr std::size_t kMaxPairBodyBytes = 4096;

// Sites paired at once; past it, a grant asks the user to revoke some. No
// person pairs a thousand sites.
inline constexpr std::size_t kMaxPairings = 1000;

// Tickets used in the last kTicketSeconds that are remembered, so that none
// is used twice; past it, a grant waits for older ones to expire.
inline constexpr std::size_t kMaxUsedTickets = 4096;

// The largest pairings file read: its first two lines, which take fewer than
// 64 bytes, and kMaxPairings lines of a counter, a space and an origin.
// Counters are written in at most 19 digits.
inline constexpr std::size_t kMaxCounterDigits = 19;
inline constexpr std::size_t kMaxPairingsFileBytes =
    64 + kMaxPairings * (kMaxCounterDigits + 1 + kMaxOriginLength + 1);

}  // namespace fontloop::limits
