// The web page as the console's host: frames to xterm.js, the browser's keys through the key
// decoder, sleeping until the page has something for the game, and Save answered from the
// field as it stands.
#pragma once

#include <string>

// The text the page's Save downloads, made when the user asks for it.
using SaveSource = std::string (*)();

// Installs the page as the console's host and tells the page the game has begun.
void start_page(SaveSource save_source);
