// The connections that wait for their clients (to send, to read what was
// written, or to close), with the memory each makes the service hold. The
// server consults it for two things a client without the key must never take
// from the others: memory, capped across all connections, and descriptors,
// which run out.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace fontloop::net {

template <class Item>
class WaitingList {
 public:
  using Clock = std::chrono::steady_clock;

 private:
  struct Entry {
    Item item;
    std::size_t held = 0;
    bool idle = false;    // it holds no part of a request still arriving
    bool chosen = false;  // picked to be shed or evicted; no longer counted
    Clock::time_point heard;  // when its client last sent or took bytes
  };

 public:
  // Where a connection stands in the list; its owner keeps it until Remove.
  using Position = typename std::list<Entry>::iterator;

  explicit WaitingList(std::size_t budget) : budget_(budget) {}

  // A connection now waits for its client, holding `held` bytes; its client
  // last sent or took bytes at `heard`. It is idle when it waits between
  // requests (its next one may be here already, pipelined), for its client
  // to read, or to close: nothing of a request is on its way.
  Position Add(Item item, std::size_t held = 0, bool idle = true, Clock::time_point heard = Clock::now()) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{std::move(item), held, idle, false, heard});
    total_ += held;
    return std::prev(entries_.end());
  }

  // It waits again: it now holds `held`, and its client last sent or took
  // bytes at `heard`.
  void Update(Position at, std::size_t held, bool idle, Clock::time_point heard = Clock::now()) {
    std::lock_guard lock(mutex_);
    if (!at->chosen) total_ = total_ - at->held + held;
    at->held = held;
    at->idle = idle;
    at->heard = heard;
    entries_.splice(entries_.end(), entries_, at);
  }

  // It no longer waits (its request is whole, or it closed).
  void Remove(Position at) {
    std::lock_guard lock(mutex_);
    if (!at->chosen) total_ -= at->held;
    entries_.erase(at);
  }

  // When the bytes held together are over the budget: the connection that
  // holds the most, which is to give them up. Its bytes stop counting at
  // once, so that one that is over gives one connection, not many.
  std::optional<Item> ChooseToShed() {
    std::lock_guard lock(mutex_);
    if (total_ <= budget_) return std::nullopt;
    Entry* largest = nullptr;
    for (Entry& e : entries_)
      if (!e.chosen && (largest == nullptr || e.held > largest->held)) largest = &e;
    if (largest == nullptr) return std::nullopt;
    return Choose(*largest);
  }

  // The connection to close when a descriptor is needed: of the idle ones,
  // the one whose client has been silent longest, else the silent longest
  // of all. A client that sent a pile of requests and reads none of the
  // answers has been silent since; one that just came has not.
  std::optional<Item> ChooseLongestWaiting() {
    std::lock_guard lock(mutex_);
    Entry* idle = nullptr;
    Entry* any = nullptr;
    for (Entry& e : entries_) {
      if (e.chosen) continue;
      if (e.idle && (idle == nullptr || e.heard < idle->heard)) idle = &e;
      if (any == nullptr || e.heard < any->heard) any = &e;
    }
    if (idle != nullptr) return Choose(*idle);
    if (any != nullptr) return Choose(*any);
    return std::nullopt;
  }

  std::size_t total() const {
    std::lock_guard lock(mutex_);
    return total_;
  }
  std::size_t budget() const { return budget_; }

 private:
  Item Choose(Entry& e) {
    e.chosen = true;
    total_ -= e.held;
    return e.item;
  }

  const std::size_t budget_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // in the order they last began to wait
  std::size_t total_ = 0;
};

}  // namespace fontloop::net
