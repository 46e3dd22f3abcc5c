// Fuzzes the number syntax: any answer of up to 255 bytes gives a finite value or a verdict
// that agrees with a plain reading of the cleaned-up number.
#include "fuzz_check.hpp"

#include "console/number_syntax.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The longest answer the line editor takes.
constexpr std::size_t MAX_ANSWER = 255;
// A double at least this large is infinity as a float.
constexpr double FLOAT_OVERFLOW_BOUND = 0x1.ffffffp127;

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n';
}

bool is_whole(float value) {
    return std::nearbyint(value) == value;
}

std::string without_blanks(std::string_view answer) {
    std::string out;
    for (char ch : answer) {
        if (!is_blank(ch)) out += ch;
    }
    return out;
}

// The answer's first and last characters that are not blanks, if it has any.
std::optional<char> first_non_blank(std::string_view answer) {
    const std::size_t at = answer.find_first_not_of(" \t\n");
    if (at == std::string_view::npos) return std::nullopt;
    return answer[at];
}

std::optional<char> last_non_blank(std::string_view answer) {
    const std::size_t at = answer.find_last_not_of(" \t\n");
    if (at == std::string_view::npos) return std::nullopt;
    return answer[at];
}

// An accepted decimal answer with its blanks and suffix taken off and D read as E, read
// by the C library and rounded to double.
double reference_decimal(std::string_view answer) {
    std::string clean = without_blanks(answer);
    if (!clean.empty() && std::string_view("!#%&").find(clean.back()) != std::string_view::npos)
        clean.pop_back();
    for (char& ch : clean) {
        if (ch == 'D' || ch == 'd') ch = 'e';
    }
    // An answer with no digits before the exponent is 0, which strtod also gives.
    return std::strtod(clean.c_str(), nullptr);
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A value the parser accepted must come back unchanged from its own digits.
void check_round_trip(float value) {
    const ParsedAnswer again = parse_number(formatted("%.9g", static_cast<double>(value)));
    fuzz_check(again.error == AnswerError::none && again.value == value,
               "a value does not survive printing and reading back");
    if (is_whole(value) && std::fabs(value) <= 32767) {
        const auto bits =
            static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<int>(value)));
        char text[16];
        std::snprintf(text, sizeof text, "&H%X", bits);
        fuzz_check(parse_number(text) == ParsedAnswer{value, AnswerError::none},
                   "a whole value does not survive a hexadecimal round trip");
        std::snprintf(text, sizeof text, "&O%o", bits);
        fuzz_check(parse_number(text) == ParsedAnswer{value, AnswerError::none},
                   "a whole value does not survive an octal round trip");
    }
}

void check_suffix_range(std::string_view answer, const ParsedAnswer& parsed) {
    const char suffix = last_non_blank(answer).value_or(' ');
    if (parsed.error == AnswerError::type_mismatch) {
        fuzz_check(suffix == '%' || suffix == '&', "a type mismatch without % or &");
    }
    if (parsed.error != AnswerError::none) return;
    if (suffix == '%') {
        fuzz_check(is_whole(parsed.value) && parsed.value >= -32768 && parsed.value <= 32767,
                   "a % answer outside the 16-bit integers");
    }
    if (suffix == '&') {
        fuzz_check(is_whole(parsed.value) && parsed.value >= -2147483648.0f &&
                       parsed.value <= 2147483648.0f,
                   "a & answer outside the 32-bit integers");
    }
}

void check_decimal(std::string_view answer, const ParsedAnswer& parsed) {
    // Blanks inside a decimal number count for nothing.
    fuzz_check(parse_number(without_blanks(answer)) == parsed,
               "blanks inside a decimal answer change it");
    if (parsed.error == AnswerError::none) {
        const double reference = reference_decimal(answer);
        fuzz_check(std::fabs(reference) < FLOAT_OVERFLOW_BOUND,
                   "a value too large for single precision accepted");
        fuzz_check(static_cast<float>(reference) == parsed.value,
                   "a decimal answer read differently from the C library");
    } else if (parsed.error == AnswerError::overflow) {
        fuzz_check(!(std::fabs(reference_decimal(answer)) < FLOAT_OVERFLOW_BOUND),
                   "overflow reported for a value that fits");
    }
}

void check_radix(const ParsedAnswer& parsed) {
    if (parsed.error != AnswerError::none) return;
    fuzz_check(is_whole(parsed.value) && parsed.value >= -2147483648.0f &&
                   parsed.value <= 2147483648.0f,
               "a hexadecimal or octal answer outside 32 bits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MAX_ANSWER) return 0;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);

    const ParsedAnswer parsed = parse_number(answer);
    fuzz_check(std::isfinite(parsed.value), "a value that is not finite");
    fuzz_check(parse_number(answer) == parsed, "the same answer read twice differs");
    // Blanks around the number are skipped.
    fuzz_check(parse_number(" \t" + std::string(answer) + "\n ") == parsed,
               "blanks around an answer change it");
    if (!first_non_blank(answer)) {
        fuzz_check(parsed == ParsedAnswer{0, AnswerError::none}, "a blank answer is not 0");
    }

    check_suffix_range(answer, parsed);
    if (first_non_blank(answer) == '&') {
        check_radix(parsed);
    } else {
        check_decimal(answer, parsed);
    }
    if (parsed.error == AnswerError::none) check_round_trip(parsed.value);
    return 0;
}
