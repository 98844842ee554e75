/*
 * Pairs a source with a position and gives the pair the full arithmetic of a random-access
 * iterator. Moving changes the position alone, and the source is read only when an element is
 * asked for, through read(). Differences and comparisons look at positions and not at sources, so
 * both iterators must come from the same source for the answer to mean something.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace orvenda {

// A random-access iterator over anything read by position: element i is source[i] (or
// (*source)[i] for a pointer). Source is copied into the iterator, so it is a pointer or a small
// handle; Reference is what reading an element gives.
template <class Source, class Value, class Reference>
class IndexIterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer =
        std::conditional_t<std::is_reference_v<Reference>,
                           std::add_pointer_t<std::remove_reference_t<Reference>>, void>;
    using reference = Reference;

    IndexIterator() = default;
    IndexIterator(Source source, std::size_t i) : source_(source), i_(i) {}
    Reference operator*() const { return read(i_); }
    Reference operator[](difference_type n) const {
        // n may be negative, so the sum is made in signed arithmetic and turned back into an index
        // afterwards: position 5 with n = -2 reads element 3.
        return read(static_cast<std::size_t>(static_cast<difference_type>(i_) + n));
    }
    IndexIterator& operator++() {
        ++i_;
        return *this;
    }
    IndexIterator operator++(int) {
        auto old = *this;
        ++i_;
        return old;
    }
    IndexIterator& operator--() {
        --i_;
        return *this;
    }
    IndexIterator operator--(int) {
        auto old = *this;
        --i_;
        return old;
    }
    IndexIterator& operator+=(difference_type n) {
        i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
        return *this;
    }
    IndexIterator& operator-=(difference_type n) { return *this += -n; }
    friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
    // Signed, so it is negative when a stands before b: positions 2 and 5 give -3.
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
        return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) {
        return a.i_ <=> b.i_;
    }

  private:
    Reference read(std::size_t i) const {
        // The choice is made at compile time, so a Source that is no pointer need only offer
        // operator[] itself.
        if constexpr (std::is_pointer_v<Source>) {
            return (*source_)[i];
        } else {
            return source_[i];
        }
    }

    Source source_{};
    std::size_t i_ = 0;
};

}  // namespace orvenda
