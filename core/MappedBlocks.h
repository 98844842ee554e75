#pragma once
// The blocks that hold a list's texts and columns, and the piece of a file being read. From
// 64 KiB up they are mapped from the system directly: the C library serves a large block from
// free room inside its heap when it has some, and a block freed there leaves its pages resident,
// so the memory a long session holds would depend on what it did before. A block grows by
// having its pages moved, never by a copy.

#include <cstddef>

namespace orvenda {

inline constexpr std::size_t kMappedFrom = std::size_t{1} << 16;

// The block p of oldBytes (nullptr and 0 for none) with room for newBytes, its first
// min(oldBytes, newBytes) bytes kept; nullptr, with p untouched, when there is no memory.
// newBytes 0 frees p and gives nullptr. The byte counts are the ones the block was made with.
void* ResizeBlock(void* p, std::size_t oldBytes, std::size_t newBytes);
void FreeBlock(void* p, std::size_t bytes);

// A block that frees itself.
class Block {
  public:
    explicit Block(std::size_t bytes);
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { FreeBlock(data_, size_); }
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    // Its first min(size(), bytes) bytes kept.
    void resize(std::size_t bytes);

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace orvenda
