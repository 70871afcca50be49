// The connections that wait for their clients (to send, to read what was
// written, or to close), with the memory each makes the service hold. The
// server consults it for two things a client without the key must never take
// from the others: memory, capped across all connections, and descriptors,
// which run out.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace fontloop::net {

template <class Item>
class WaitingList {
  struct Entry {
    Item item;
    std::size_t held = 0;
    bool idle = false;    // it holds no part of a request still arriving
    bool chosen = false;  // picked to be shed or evicted; no longer counted
  };

 public:
  // Where a connection stands in the list; its owner keeps it until Remove.
  using Position = typename std::list<Entry>::iterator;

  explicit WaitingList(std::size_t budget) : budget_(budget) {}

  // A connection now waits for its client, holding `held` bytes. It is idle
  // when it waits between requests, for its client to read, or to close:
  // nothing of a request is on its way.
  Position Add(Item item, std::size_t held = 0, bool idle = true) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{std::move(item), held, idle});
    total_ += held;
    return std::prev(entries_.end());
  }

  // Its client sent or took bytes: it now holds `held` and has waited the
  // least.
  void Update(Position at, std::size_t held, bool idle) {
    std::lock_guard lock(mutex_);
    if (!at->chosen) total_ = total_ - at->held + held;
    at->held = held;
    at->idle = idle;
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

  // The connection to close when a descriptor is needed: the idle one that
  // has waited longest, else the one whose client has been silent longest.
  std::optional<Item> ChooseLongestWaiting() {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_)
      if (!e.chosen && e.idle) return Choose(e);
    for (Entry& e : entries_)
      if (!e.chosen) return Choose(e);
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
  std::list<Entry> entries_;  // the longest waiting first
  std::size_t total_ = 0;
};

}  // namespace fontloop::net
