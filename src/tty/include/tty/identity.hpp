// Which terminal answered, told by its secondary device attributes, and the sequences beyond
// every terminal's that it is known to carry.
#pragma once

#include "output/presenter.hpp"

#include <optional>
#include <string_view>

// CSI > Pp ; Pv ; Pc c: the terminal's type, its version, and a third number (a ROM
// cartridge on DEC's terminals; kitty's minor version, VTE's and alacritty's 1).
struct SecondaryAttributes {
    int type = 0;
    int version = 0;
    int third = 0;
    bool operator==(const SecondaryAttributes&) const = default;
};

// The attributes in an answer as the key decoder reports it (without a terminator); none
// for anything else.
std::optional<SecondaryAttributes> read_secondary_attributes(std::string_view answer);

// REP and DECSC/DECRC where the terminal that answered is known to carry them; nothing
// for a terminal not known, whatever TERM says.
TerminalRepertoire repertoire_of(const SecondaryAttributes& attributes);
