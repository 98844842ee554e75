#pragma once
// An array of plain values that takes an insertion or an erasure anywhere in time that hardly
// grows with its length: the values lie in chunks of kChunk, each a ring, all full but the last.
// A change moves values within one chunk and then carries one value across each later chunk by
// turning its ring, so at a million values it moves a few thousand, not half a million. Reading
// value i costs one more look-up than in a flat array: its chunk's ring start.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/IndexIterator.h"
#include "core/MappedBlocks.h"

namespace orvenda {

template <class T>
class TieredVector {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes");

  public:
    static constexpr unsigned kChunkBits = 13;
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kMask = kChunk - 1;

    TieredVector() = default;
    TieredVector(const TieredVector& other) { *this = other; }
    TieredVector(TieredVector&& other) noexcept { swap(other); }
    TieredVector& operator=(const TieredVector& other) {
        if (this != &other) {
            clear();
            reserve(other.size_);
            starts_ = other.starts_;
            if (other.size_ > 0) {
                std::memcpy(data_, other.data_, chunksFor(other.size_) * kChunk * sizeof(T));
            }
            size_ = other.size_;
        }
        return *this;
    }
    TieredVector& operator=(TieredVector&& other) noexcept {
        TieredVector gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~TieredVector() { FreeBlock(data_, chunks_ * kChunk * sizeof(T)); }

    void swap(TieredVector& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(chunks_, other.chunks_);
        starts_.swap(other.starts_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return chunks_ * kChunk; }

    const T& operator[](std::size_t i) const { return data_[place(i)]; }
    T& operator[](std::size_t i) { return data_[place(i)]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void reserve(std::size_t n) {
        const std::size_t chunks = chunksFor(n);
        if (chunks <= chunks_) {
            return;
        }
        void* grown = ResizeBlock(data_, chunks_ * kChunk * sizeof(T), chunks * kChunk * sizeof(T));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<T*>(grown);
        chunks_ = chunks;
    }
    void clear() {
        size_ = 0;
        starts_.clear();
    }
    void shrink_to_fit() {
        const std::size_t chunks = chunksFor(size_);
        if (chunks < chunks_) {
            if (chunks == 0) {
                FreeBlock(data_, chunks_ * kChunk * sizeof(T));
                data_ = nullptr;
            } else if (void* shrunk = ResizeBlock(data_, chunks_ * kChunk * sizeof(T),
                                                  chunks * kChunk * sizeof(T))) {
                data_ = static_cast<T*>(shrunk);
            } else {
                return;
            }
            chunks_ = chunks;
        }
        starts_.shrink_to_fit();
    }
    // n values, the new ones value-initialised.
    void resize(std::size_t n) {
        while (size_ > n) {
            pop_back();
        }
        reserve(n);
        while (size_ < n) {
            push_back(T{});
        }
    }

    // n values, value i being make(i): written in place, chunk after chunk.
    template <class Make>
    void assign(std::size_t n, Make make) {
        clear();
        reserve(n);
        starts_.assign(chunksFor(n), 0);
        for (std::size_t i = 0; i < n; ++i) {
            data_[i] = make(i);
        }
        size_ = n;
    }

    void push_back(const T& value) { insert(size_, value); }
    void pop_back() { erase(size_ - 1); }

    void insert(std::size_t i, const T value) {
        if (size_ == capacity()) {
            reserve(size_ + std::max(kChunk, size_ / 2));
        }
        if ((size_ & kMask) == 0) {
            starts_.push_back(0);  // a new last chunk
        }
        const std::size_t first = i >> kChunkBits;
        const std::size_t last = size_ >> kChunkBits;
        // Each chunk after the first gives its last value to the next one's front.
        for (std::size_t c = last; c > first; --c) {
            starts_[c] = static_cast<std::uint32_t>((starts_[c] - 1) & kMask);
            data_[c * kChunk + starts_[c]] =
                data_[(c - 1) * kChunk + ((starts_[c - 1] + kMask) & kMask)];
        }
        // Within the first chunk, the values from i on move one place up (the last one, when
        // the chunk was full, has just gone on to the next chunk).
        const std::size_t end = first == last ? (size_ & kMask) : kMask;
        T* chunk = data_ + first * kChunk;
        const std::size_t start = starts_[first];
        for (std::size_t o = end; o > (i & kMask); --o) {
            chunk[(start + o) & kMask] = chunk[(start + o - 1) & kMask];
        }
        chunk[(start + i) & kMask] = value;
        ++size_;
    }

    void erase(std::size_t i) {
        const std::size_t first = i >> kChunkBits;
        const std::size_t last = (size_ - 1) >> kChunkBits;
        T* chunk = data_ + first * kChunk;
        const std::size_t start = starts_[first];
        const std::size_t end = first == last ? ((size_ - 1) & kMask) : kMask;
        for (std::size_t o = i & kMask; o < end; ++o) {
            chunk[(start + o) & kMask] = chunk[(start + o + 1) & kMask];
        }
        // Each later chunk gives its first value to the end of the one before.
        for (std::size_t c = first + 1; c <= last; ++c) {
            data_[(c - 1) * kChunk + ((starts_[c - 1] + kMask) & kMask)] =
                data_[c * kChunk + starts_[c]];
            starts_[c] = static_cast<std::uint32_t>((starts_[c] + 1) & kMask);
        }
        --size_;
        if ((size_ & kMask) == 0) {
            starts_.pop_back();  // the last chunk is empty
        }
    }

    using const_iterator = IndexIterator<const TieredVector*, T, const T&>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    std::vector<T> ToVector() const {
        std::vector<T> out;
        out.reserve(size_);
        for (std::size_t i = 0; i < size_; ++i) {
            out.push_back((*this)[i]);
        }
        return out;
    }

  private:
    static std::size_t chunksFor(std::size_t n) { return (n + kMask) >> kChunkBits; }
    std::size_t place(std::size_t i) const {
        const std::size_t c = i >> kChunkBits;
        return (c << kChunkBits) + ((starts_[c] + i) & kMask);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t chunks_ = 0;             // chunks of room in data_
    std::vector<std::uint32_t> starts_;  // ring start of each chunk in use
};

}  // namespace orvenda
