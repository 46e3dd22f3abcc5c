// Line input: an answer typed and edited key by key, echoed on the screen model.
#pragma once

#include <string>

// Edits an answer from the cursor until Enter and returns its text, at most 255 characters.
// The cursor is shown while a key is awaited and is left just after the text; the caller
// ends the line. Ctrl+C or Ctrl+Break writes "*Break*" and makes the fatal stop; when input
// has ended for good the program ends with status 0.
std::string edit_line();
