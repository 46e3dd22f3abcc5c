// The terminal as the console's host: owns the tty, the presenter and the key decoder,
// shows the screen model, reads and decodes keys, waits without spinning, and gives the
// terminal back on every way out.
#pragma once

// Starts the terminal and installs it as the console's host. A terminal that says it
// cannot draw (TERM=dumb) is not touched: the program says so and ends with status 1.
void start_terminal();
