// What the page hands the game, numbered as page_library.js numbers them.
#pragma once

enum class PageEvent : int {
    none = 0,
    // The bytes xterm.js sends for a key (or a paste), whole: what a terminal would send.
    keys = 1,
    // Ctrl+Break, which no terminal can send but a browser can see.
    ctrl_break = 2,
    // The Save button.
    save = 3,
};
