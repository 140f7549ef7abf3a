// Fixed-point numbers held as one signed 32-bit raw value equal to the number
// times 2^F: Fixed<16> steps the scaling blits, Fixed<8> the transform blit.
#pragma once

#include <cstdint>

namespace kelmidsp {

template <int F>
class Fixed {
    static_assert(F > 0 && F < 31, "the fraction must leave an integer part");

public:
    constexpr Fixed() = default;
    constexpr explicit Fixed(int n) : raw_(Wrap(std::int64_t{n} * (std::int64_t{1} << F))) {}

    static constexpr Fixed FromRaw(std::int32_t raw) {
        Fixed f;
        f.raw_ = raw;
        return f;
    }
    static const Fixed ONE;

    constexpr std::int32_t Raw() const { return raw_; }

    // The raw arithmetic wraps at 32 bits. It is worked in 64 bits and cut to
    // the low 32, so that the wrap is defined behaviour.
    constexpr Fixed operator+(Fixed b) const { return FromRaw(Wrap(std::int64_t{raw_} + b.raw_)); }
    constexpr Fixed operator-(Fixed b) const { return FromRaw(Wrap(std::int64_t{raw_} - b.raw_)); }
    constexpr Fixed operator-() const { return FromRaw(Wrap(-std::int64_t{raw_})); }
    constexpr Fixed operator*(int n) const { return FromRaw(Wrap(std::int64_t{raw_} * n)); }
    // Truncates towards zero; n must not be 0.
    constexpr Fixed operator/(int n) const { return FromRaw(Wrap(std::int64_t{raw_} / n)); }
    constexpr Fixed operator*(Fixed b) const {
        return FromRaw(Wrap((std::int64_t{raw_} * b.raw_) >> F));
    }
    // In 64 bits, truncating towards zero; b must not be 0.
    constexpr Fixed operator/(Fixed b) const {
        return FromRaw(Wrap(std::int64_t{raw_} * (std::int64_t{1} << F) / b.raw_));
    }

    Fixed& operator+=(Fixed b) { return *this = *this + b; }
    Fixed& operator-=(Fixed b) { return *this = *this - b; }

    constexpr int Floor() const { return raw_ >> F; }
    // Summed in 64 bits so that a value near the top of the range rounds up
    // instead of wrapping to a negative number.
    constexpr int Ceil() const {
        return static_cast<int>((std::int64_t{raw_} + (std::int64_t{1} << F) - 1) >> F);
    }

    constexpr bool operator==(Fixed b) const { return raw_ == b.raw_; }
    constexpr bool operator!=(Fixed b) const { return raw_ != b.raw_; }
    constexpr bool operator<(Fixed b) const { return raw_ < b.raw_; }

private:
    static constexpr std::int32_t Wrap(std::int64_t v) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    std::int32_t raw_ = 0;
};

template <int F>
constexpr Fixed<F> Fixed<F>::ONE = Fixed<F>::FromRaw(std::int32_t{1} << F);

}  // namespace kelmidsp
