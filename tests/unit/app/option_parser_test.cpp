// The GNU option reading: forms, bundles, values, prefixes, operands, faults, shown arguments.
#include "app/option_parser.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A table with options of both kinds, and two that share a prefix.
constexpr std::array SPECS{
    OptionSpec{"help", 'h', false}, OptionSpec{"version", 'V', false},
    OptionSpec{"save", 's', true},  OptionSpec{"size", 0, false},
    OptionSpec{"at", 0, true},
};

struct ParseCase {
    std::vector<std::string_view> arguments;
    // Each option as name=value (or the name alone when it takes no value).
    std::vector<std::string> options;
    std::vector<std::string> operands;
    std::string error;
};

std::vector<std::string> shown(const std::vector<GivenOption>& options) {
    std::vector<std::string> result;
    for (const GivenOption& option : options) {
        const bool takes_value = option.long_name == "save" || option.long_name == "at";
        result.push_back(std::string(option.long_name) + (takes_value ? "=" + option.value : ""));
    }
    return result;
}

class ParseOptions : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptions, ReadsOptionsOperandsAndTheFirstFault) {
    const ParseCase& c = GetParam();
    const ParsedArguments parsed = parse_options(c.arguments, SPECS);
    EXPECT_EQ(shown(parsed.options), c.options);
    EXPECT_EQ(parsed.operands, c.operands);
    EXPECT_EQ(parsed.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseOptions,
    ::testing::Values(
        ParseCase{{}, {}, {}, ""}, ParseCase{{"--help"}, {"help"}, {}, ""},
        ParseCase{{"-h"}, {"help"}, {}, ""}, ParseCase{{"-hV"}, {"help", "version"}, {}, ""},
        ParseCase{{"--he"}, {"help"}, {}, ""}, ParseCase{{"--vers"}, {"version"}, {}, ""},
        ParseCase{{"--save", "out.rle"}, {"save=out.rle"}, {}, ""},
        ParseCase{{"--save=out.rle"}, {"save=out.rle"}, {}, ""},
        ParseCase{{"--save="}, {"save="}, {}, ""},
        ParseCase{{"-sout.rle"}, {"save=out.rle"}, {}, ""},
        ParseCase{{"-s", "out.rle"}, {"save=out.rle"}, {}, ""},
        ParseCase{{"-hs", "f"}, {"help", "save=f"}, {}, ""},
        // A value is the next argument, whatever it looks like.
        ParseCase{{"--save", "--help"}, {"save=--help"}, {}, ""},
        ParseCase{{"--at=3,4", "--size"}, {"at=3,4", "size"}, {}, ""},
        // Operands may stand anywhere; "-" alone is one, and so is all after "--".
        ParseCase{{"a", "--help", "b"}, {"help"}, {"a", "b"}, ""}, ParseCase{{"-"}, {}, {"-"}, ""},
        ParseCase{{"--", "--help", "-x"}, {}, {"--help", "-x"}, ""},
        // Faults: reading stops at the first, and what came before it stays.
        ParseCase{{"--bogus"}, {}, {}, "unrecognized option '--bogus'"},
        ParseCase{{"--bogus=1"}, {}, {}, "unrecognized option '--bogus'"},
        ParseCase{{"-x"}, {}, {}, "invalid option -- 'x'"},
        ParseCase{{"-hx", "--version"}, {"help"}, {}, "invalid option -- 'x'"},
        ParseCase{{"--help=yes"}, {}, {}, "option '--help' doesn't allow an argument"},
        ParseCase{{"--he=yes"}, {}, {}, "option '--help' doesn't allow an argument"},
        ParseCase{{"--save"}, {}, {}, "option '--save' requires an argument"},
        ParseCase{{"-V", "-s"}, {"version"}, {}, "option requires an argument -- 's'"},
        ParseCase{{"--s"}, {}, {}, "option '--s' is ambiguous; possibilities: '--save' '--size'"},
        ParseCase{{"--bogus", "--help"}, {}, {}, "unrecognized option '--bogus'"},
        ParseCase{{"--\x1b[2J"}, {}, {}, "unrecognized option '--\\x1B[2J'"},
        ParseCase{{"-\x07"}, {}, {}, "invalid option -- '\\x07'"}));

struct PrintableCase {
    std::string_view argument;
    std::string shown;
};

class PrintableArgument : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableArgument, WritesControlCharactersAsEscapes) {
    EXPECT_EQ(printable_argument(GetParam().argument), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintableArgument,
    ::testing::Values(PrintableCase{"life.rle", "life.rle"}, PrintableCase{"", ""},
                      PrintableCase{"\x1b[2J", "\\x1B[2J"}, PrintableCase{"a\tb\n", "a\\x09b\\x0A"},
                      PrintableCase{"del\x7f", "del\\x7F"},
                      // C1 controls in UTF-8: CSI and the last one.
                      PrintableCase{"\xc2\x9b"
                                    "2J",
                                    "\\xC2\\x9B2J"},
                      PrintableCase{"\xc2\x9f", "\\xC2\\x9F"},
                      // Other UTF-8 stays as it is.
                      PrintableCase{"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
                      PrintableCase{"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
                      // Raw C1 bytes, and every other byte outside well-formed UTF-8: a
                      // Latin-1 name, a character cut short, an overlong form, a surrogate.
                      PrintableCase{"\x9b"
                                    "2J\x9d"
                                    "0;x\x9c",
                                    "\\x9B2J\\x9D0;x\\x9C"},
                      PrintableCase{"caf\xe9", "caf\\xE9"}, PrintableCase{"\xe2\x82", "\\xE2\\x82"},
                      PrintableCase{"\xc0\xaf", "\\xC0\\xAF"},
                      PrintableCase{"\xed\xa0\x80", "\\xED\\xA0\\x80"}));

} // namespace
