#pragma once
/// @file
/// A small set of enumeration values, like the component library's "set of".

#include <cstdint>
#include <initializer_list>

/// A set of the values of an enumeration E (at most 64, from 0), as the
/// component library's sets: options, styles, states.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;  ///< the empty set
    /// The set of the values given.
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) bits_ |= bit(e);
    }
    constexpr bool Contains(E e) const { return (bits_ & bit(e)) != 0; }   ///< e is in the set
    constexpr bool Empty() const { return bits_ == 0; }                  ///< no value is in the set
    constexpr TSet& Include(E e) { bits_ |= bit(e); return *this; }      ///< adds e
    constexpr TSet& Exclude(E e) { bits_ &= ~bit(e); return *this; }     ///< removes e
    constexpr TSet operator+(TSet o) const { TSet r; r.bits_ = bits_ | o.bits_; return r; }   ///< union
    constexpr TSet operator-(TSet o) const { TSet r; r.bits_ = bits_ & ~o.bits_; return r; }  ///< difference
    constexpr TSet operator*(TSet o) const { TSet r; r.bits_ = bits_ & o.bits_; return r; }   ///< intersection
    constexpr bool operator==(const TSet&) const = default;  ///< the same values

private:
    static constexpr std::uint64_t bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
    std::uint64_t bits_ = 0;
};
