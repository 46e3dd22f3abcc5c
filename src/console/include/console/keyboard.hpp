// Keyboard and line input services.
#pragma once

#include <string>
#include <string_view>

// Never waits: "" when no key is pending, else one key: its character, or for an
// extended key the character 0 followed by the scan code.
std::string poll_key();
// Sleeps until a key is pending. When input has ended for good, ends the program
// with status 0 as Quit does.
void wait_for_key();
// Writes the prompt, reads an edited line, ends it and returns its number; a bad answer
// gets "Redo from start" and is asked again.
float input_number(std::string_view prompt);
