// The terminal as the console's host: starts the session, shows the screen model, reads and
// decodes keys, and waits without spinning.
#pragma once

// Starts the terminal session and installs the terminal as the console's host.
void start_terminal();
