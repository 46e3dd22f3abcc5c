// The page's side of the calls the web host makes (page_host.cpp): frames to the terminal,
// the one sleep, the page's events for the game, the download and the start and end. Each
// instance of the program is given its page as Module.page (see site/page.js).

mergeInto(LibraryManager.library, {
  page_write: function (bytes, length) {
    Module.page.write(HEAPU8.slice(bytes, bytes + length));
  },

  // Asyncify unwinds the program's stack here and hands the page's event loop back; the
  // page calls wake when an event comes for the game (or the time given has passed), and the
  // stack is wound back to go on after this call. Nothing runs while the game waits.
  page_sleep: function (timeout_ms) {
    return Asyncify.handleSleep(function (wake) {
      Module.page.sleep(timeout_ms, wake);
    });
  },

  // The numbers are PageEvent's (page_events.hpp): 0 none, 1 keys, 2 Ctrl+Break, 3 Save.
  page_next_event: function (buffer, capacity, length) {
    var event = Module.page.nextEvent(capacity);
    if (!event) return 0;
    var bytes = event.bytes || new Uint8Array(0);
    HEAPU8.set(bytes, buffer);
    HEAP32[length >> 2] = bytes.length;
    return event.kind;
  },

  page_download: function (text, length) {
    Module.page.download(HEAPU8.slice(text, text + length));
  },

  page_started: function () {
    Module.page.started();
  },

  page_ended: function (status) {
    Module.page.ended(status);
  },
});
