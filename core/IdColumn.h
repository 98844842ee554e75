#pragma once
// The ids of a list's records, in list order. Every id of a book is at least the first id it
// gave at the last Open, and ids are handed out one after another, so each is held as its
// distance from that base in four bytes; only after four billion new ids since the base does
// the column hold them in full.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/TieredVector.h"

namespace orvenda {

class IdColumn {
  public:
    using Id = std::uint64_t;

    // Empty, with ids from base on.
    void Reset(Id base) {
        TieredVector<std::uint32_t>().swap(near_);
        TieredVector<Id>().swap(full_);
        base_ = base;
        wide_ = false;
    }
    void clear() {
        near_.clear();
        full_.clear();
    }
    void swap(IdColumn& other) noexcept {
        near_.swap(other.near_);
        full_.swap(other.full_);
        std::swap(base_, other.base_);
        std::swap(wide_, other.wide_);
    }

    std::size_t size() const { return wide_ ? full_.size() : near_.size(); }
    bool empty() const { return size() == 0; }
    Id operator[](std::size_t i) const { return wide_ ? full_[i] : base_ + near_[i]; }
    bool Wide() const { return wide_; }

    void insert(std::size_t i, Id id) {
        if (!wide_ && !fits(id)) {
            widen();
        }
        if (wide_) {
            full_.insert(i, id);
        } else {
            near_.insert(i, static_cast<std::uint32_t>(id - base_));
        }
    }
    void push_back(Id id) { insert(size(), id); }
    void pop_back() { erase(size() - 1); }
    void erase(std::size_t i) {
        if (wide_) {
            full_.erase(i);
        } else {
            near_.erase(i);
        }
    }
    // n ids, id i being make(i).
    template <class Make>
    void assign(std::size_t n, Make make) {
        clear();
        bool fit = !wide_;
        for (std::size_t i = 0; i < n && fit; ++i) {
            fit = fits(make(i));
        }
        if (fit) {
            near_.assign(
                n, [&](std::size_t i) { return static_cast<std::uint32_t>(make(i) - base_); });
        } else {
            TieredVector<std::uint32_t>().swap(near_);
            full_.assign(n, make);
            wide_ = true;
        }
    }
    std::vector<Id> ToVector() const {
        std::vector<Id> ids;
        ids.reserve(size());
        for (std::size_t i = 0; i < size(); ++i) {
            ids.push_back((*this)[i]);
        }
        return ids;
    }

  private:
    bool fits(Id id) const {
        return id >= base_ && id - base_ <= std::numeric_limits<std::uint32_t>::max();
    }
    void widen() {
        TieredVector<Id> full;
        full.assign(near_.size(), [this](std::size_t i) { return base_ + near_[i]; });
        full_.swap(full);
        TieredVector<std::uint32_t>().swap(near_);
        wide_ = true;
    }

    TieredVector<std::uint32_t> near_;
    TieredVector<Id> full_;
    Id base_ = 0;
    bool wide_ = false;
};

}  // namespace orvenda
