// The web page as the console's host: frames to xterm.js, the browser's keys through the key
// decoder, sleeping until the page has something for the game, and Save answered from the
// field as it stands.
#pragma once

#include "console/host.hpp"

#include <memory>
#include <string>

// The text the page's Save downloads, made when the user asks for it.
using SaveSource = std::string (*)();

// Installs the page as the console's host and tells the page the game has begun.
void start_page(SaveSource save_source);
// The page's host alone, not installed, for tests; the page's side is page_library.js's
// calls (a test defines its own).
std::unique_ptr<ConsoleHost> make_page_host(SaveSource save_source);
