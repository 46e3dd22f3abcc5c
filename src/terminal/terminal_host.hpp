// The terminal as the console's host: starts the session and installs the hooks that
// show the screen model, read and decode keys, and wait without spinning.
#pragma once

// Starts the terminal session and installs the terminal as the console's host.
void start_terminal();
