/*
 * Resizes and frees raw blocks, on Linux choosing by byte count between pages mapped from the
 * system and the C heap; elsewhere the heap serves them all. A block does not record its kind, so
 * the count handed back must be the one it was made with. Block keeps the pointer and that count
 * together.
 */
#include "core/MappedBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvenda {

#if defined(__linux__)

namespace {

bool mapped(std::size_t bytes) {
    return bytes >= kMappedFrom;
}

std::size_t pages(std::size_t bytes) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with pages of 4096 bytes, 70000 bytes take 18 pages, or 73728
    // bytes.
    return (bytes + page - 1) / page * page;
}

void* map(std::size_t bytes) {
    void* p =
        ::mmap(nullptr, pages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

void* ResizeBlock(void* p, std::size_t oldBytes, std::size_t newBytes) {
    if (p == nullptr) {
        oldBytes = 0;
    }
    if (newBytes == 0) {
        FreeBlock(p, oldBytes);
        return nullptr;
    }
    if (!mapped(oldBytes) && !mapped(newBytes)) {
        return std::realloc(p, newBytes);
    }
    if (mapped(oldBytes) && mapped(newBytes)) {
        // Growing moves page tables, not bytes, so the block is never held twice.
        void* moved = ::mremap(p, pages(oldBytes), pages(newBytes), MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
    }
    // The block crosses kMappedFrom, or is new and large. Neither realloc nor mremap can change
    // its kind, so the bytes are copied, and the old block is freed only once the new one exists.
    void* q = mapped(newBytes) ? map(newBytes) : std::malloc(newBytes);
    if (q == nullptr) {
        return nullptr;
    }
    if (p != nullptr) {
        std::memcpy(q, p, std::min(oldBytes, newBytes));
        FreeBlock(p, oldBytes);
    }
    return q;
}

void FreeBlock(void* p, std::size_t bytes) {
    if (p == nullptr) {
        return;
    }
    if (mapped(bytes)) {
        ::munmap(p, pages(bytes));
    } else {
        std::free(p);
    }
}

#else

void* ResizeBlock(void* p, std::size_t, std::size_t newBytes) {
    if (newBytes == 0) {
        std::free(p);
        return nullptr;
    }
    return std::realloc(p, newBytes);
}

void FreeBlock(void* p, std::size_t) {
    std::free(p);
}

#endif

Block::Block(std::size_t bytes) {
    resize(bytes);
}

void Block::resize(std::size_t bytes) {
    void* resized = ResizeBlock(data_, size_, bytes);
    // Null for a size above 0 is a failure; throwing before the members change leaves the old
    // block owned and usable.
    if (resized == nullptr && bytes != 0) {
        throw std::bad_alloc();
    }
    data_ = static_cast<char*>(resized);
    size_ = bytes;
}

}  // namespace orvenda
