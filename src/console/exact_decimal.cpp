// Exact decimal digits of a double and the double nearest to decimal digits, by long
// arithmetic on unsigned integers of any size.
#include "console/exact_decimal.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The mantissa of a double, and two more bits for rounding and one for the rest.
constexpr int MANTISSA_BITS = 53;
// A quotient of this many bits leaves at least three below the mantissa's last.
constexpr int QUOTIENT_BITS = 56;
// The exponent of the last bit of the smallest double (4.9E-324).
constexpr int LOWEST_BIT_EXPONENT = -1074;
// Whole numbers up to this are exact in a double, digit for digit (2^53).
constexpr double EXACT_WHOLE_LIMIT = 9007199254740992.0;
// Up to this many digits, the number is a whole number exact in a double; powers of ten up
// to 10^22 are exact too, so one multiplication or division rounds the value correctly.
constexpr std::size_t FAST_DIGITS = 15;
constexpr int FAST_POWER = 22;
// Decimal exponents of a first digit beyond these are surely too large for a double
// (1.8E+308 is the largest), or surely below half its smallest.
constexpr long HIGHEST_DECIMAL_EXPONENT = 310;
constexpr long LOWEST_DECIMAL_EXPONENT = -330;

// An unsigned integer of any size: 32-bit limbs, the least significant first, no zero limb
// at the top.
class BigUnsigned {
  public:
    explicit BigUnsigned(std::uint64_t value = 0) {
        for (; value != 0; value >>= 32)
            limbs_.push_back(static_cast<std::uint32_t>(value));
    }

    bool is_zero() const { return limbs_.empty(); }

    int bit_length() const {
        if (limbs_.empty()) return 0;
        return static_cast<int>(32 * (limbs_.size() - 1)) + std::bit_width(limbs_.back());
    }

    // this = this * factor + addend
    void multiply_add(std::uint32_t factor, std::uint32_t addend = 0) {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
        trim();
    }

    void multiply_by_power_of_ten(long power) {
        for (; power >= 9; power -= 9)
            multiply_add(1'000'000'000);
        for (; power > 0; --power)
            multiply_add(10);
    }

    void shift_left(int bits) {
        if (limbs_.empty() || bits == 0) return;
        const std::size_t whole = static_cast<std::size_t>(bits / 32);
        const int part = bits % 32;
        limbs_.insert(limbs_.begin(), whole, 0);
        if (part == 0) return;
        std::uint32_t carry = 0;
        for (std::size_t i = whole; i < limbs_.size(); ++i) {
            const std::uint32_t limb = limbs_[i];
            limbs_[i] = limb << part | carry;
            carry = limb >> (32 - part);
        }
        if (carry != 0) limbs_.push_back(carry);
    }

    // this -= smaller, which is not larger than this.
    void subtract(const BigUnsigned& smaller) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t difference = std::int64_t{limbs_[i]} - borrow;
            if (i < smaller.limbs_.size()) difference -= smaller.limbs_[i];
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        trim();
    }

    friend bool operator<(const BigUnsigned& a, const BigUnsigned& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size();
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i];
        }
        return false;
    }

  private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

// How many times divisor goes into remainder, for a quotient below 2^bits; the remainder
// keeps what is left.
std::uint64_t divide(BigUnsigned& remainder, const BigUnsigned& divisor, int bits) {
    std::uint64_t quotient = 0;
    for (int bit = bits - 1; bit >= 0; --bit) {
        BigUnsigned shifted = divisor;
        shifted.shift_left(bit);
        if (remainder < shifted) continue;
        remainder.subtract(shifted);
        quotient |= std::uint64_t{1} << bit;
    }
    return quotient;
}

// The digits of a whole number exact in a double, and of no other: the quick way for
// counters and coordinates.
std::optional<LeadingDigits> whole_number_digits(double magnitude, int count) {
    if (magnitude >= EXACT_WHOLE_LIMIT || magnitude != std::floor(magnitude)) return std::nullopt;
    std::string digits = std::to_string(static_cast<std::uint64_t>(magnitude));
    const int exponent = static_cast<int>(digits.size()) - 1;
    digits.resize(static_cast<std::size_t>(count), '0');
    return LeadingDigits{digits, exponent};
}

// Few digits and a small exponent: both exact in a double, so the one rounding of a single
// multiplication or division is the nearest double.
std::optional<double> quick_decimal(std::string_view digits, int exponent) {
    if (digits.size() > FAST_DIGITS || exponent < -FAST_POWER || exponent > FAST_POWER)
        return std::nullopt;
    std::uint64_t whole = 0;
    for (char digit : digits)
        whole = whole * 10 + static_cast<std::uint64_t>(digit - '0');
    double power = 1.0;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i)
        power *= 10.0;
    const auto value = static_cast<double>(whole);
    return exponent < 0 ? value / power : value * power;
}

} // namespace

LeadingDigits leading_digits(double magnitude, int count) {
    if (const std::optional<LeadingDigits> quick = whole_number_digits(magnitude, count))
        return *quick;
    // magnitude = mantissa * 2^binary_exponent exactly, the mantissa a whole number.
    int frexp_exponent = 0;
    const double fraction = std::frexp(magnitude, &frexp_exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, MANTISSA_BITS));
    const int binary_exponent = frexp_exponent - MANTISSA_BITS;

    // The value is numerator / denominator, scaled by ten until it lies in [1, 10).
    BigUnsigned numerator(mantissa);
    BigUnsigned denominator(1);
    if (binary_exponent > 0) numerator.shift_left(binary_exponent);
    if (binary_exponent < 0) denominator.shift_left(-binary_exponent);
    // The logarithm guesses the exponent, maybe one off; the comparisons settle it.
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    if (exponent > 0) denominator.multiply_by_power_of_ten(exponent);
    if (exponent < 0) numerator.multiply_by_power_of_ten(-exponent);
    for (;;) {
        BigUnsigned ten_times = denominator;
        ten_times.multiply_add(10);
        if (numerator < ten_times) break;
        denominator = ten_times;
        ++exponent;
    }
    while (numerator < denominator) {
        numerator.multiply_add(10);
        --exponent;
    }

    LeadingDigits result{{}, exponent};
    for (int i = 0; i < count; ++i) {
        const std::uint64_t digit = divide(numerator, denominator, 4);
        result.digits += static_cast<char>('0' + digit);
        numerator.multiply_add(10);
    }
    return result;
}

std::optional<double> decimal_to_double(std::string_view digits, int exponent) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return 0.0;
    digits.remove_prefix(first);
    // The decimal exponent of the first digit tells the values far out of range at once.
    const long first_exponent = static_cast<long>(digits.size()) - 1 + exponent;
    if (first_exponent > HIGHEST_DECIMAL_EXPONENT) return std::nullopt;
    if (first_exponent < LOWEST_DECIMAL_EXPONENT) return 0.0;
    if (const std::optional<double> quick = quick_decimal(digits, exponent)) return *quick;

    BigUnsigned numerator;
    for (char digit : digits)
        numerator.multiply_add(10, static_cast<std::uint32_t>(digit - '0'));
    BigUnsigned denominator(1);
    if (exponent > 0) numerator.multiply_by_power_of_ten(exponent);
    if (exponent < 0) denominator.multiply_by_power_of_ten(-static_cast<long>(exponent));

    // Scaled by 2^shift, the quotient has QUOTIENT_BITS or one more bit.
    const int shift = QUOTIENT_BITS - (numerator.bit_length() - denominator.bit_length());
    if (shift > 0) numerator.shift_left(shift);
    if (shift < 0) denominator.shift_left(-shift);
    const std::uint64_t quotient = divide(numerator, denominator, QUOTIENT_BITS + 2);
    const bool rest_below = !numerator.is_zero();

    // value = quotient * 2^-shift (and a little more when rest_below). The mantissa's last
    // bit stands at 2^last_bit, never below the smallest double's.
    int last_bit = static_cast<int>(std::bit_width(quotient)) - MANTISSA_BITS - shift;
    if (last_bit < LOWEST_BIT_EXPONENT) last_bit = LOWEST_BIT_EXPONENT;
    const int dropped = last_bit + shift;
    // Everything dropped, and less than half of the last bit: the value is 0.
    if (dropped > QUOTIENT_BITS + 1) return 0.0;

    std::uint64_t kept = quotient >> dropped;
    const std::uint64_t rest = quotient & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    if (rest > half || (rest == half && (rest_below || (kept & 1) != 0))) ++kept;
    const double value = std::ldexp(static_cast<double>(kept), last_bit);
    if (std::isinf(value)) return std::nullopt;
    return value;
}
