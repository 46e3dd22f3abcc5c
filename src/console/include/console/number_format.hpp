// The text that write_number shows for a single-precision value.
#pragma once

#include <string>

// A space (or minus), the digits, one space. Whole numbers below 10^7 in plain digits;
// from 10^7 on, 7 significant digits rounded half up in the form 1.234568E+07.
std::string format_number(float value);
