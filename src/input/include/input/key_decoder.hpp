// Turns the bytes a terminal sends into PC keys. Pure: no file descriptor, no clock;
// the caller feeds bytes and tells it how much time has passed.
#pragma once

#include "console/pc_key.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// A lone Esc is told from the start of a sequence by this much silence after it.
inline constexpr std::chrono::milliseconds ESC_TIMEOUT{50};
// An answer of the terminal, once begun, waits this long: a terminal writes it in one go,
// but a slow line may split it, and its rest must never become keys.
inline constexpr std::chrono::milliseconds ANSWER_TIMEOUT{500};

class KeyDecoder {
  public:
    // Decodes the bytes that arrived and appends every finished key to out.
    void feed(std::string_view bytes, std::vector<PcKey>& out);
    // The same, and appends to reports every answer of the terminal that came in among the
    // keys: a DCS or OSC string without its terminator, or a CSI report (one with a private
    // marker such as "?"), each whole. The feed above drops them.
    void feed(std::string_view bytes, std::vector<PcKey>& out, std::vector<std::string>& reports);
    // Tells the decoder that this much time passed with no new bytes. An unfinished
    // input that has waited ESC_TIMEOUT in all (an answer begun, ANSWER_TIMEOUT) is
    // settled: a lone Esc becomes the Esc key, Esc and a character become Alt+key where
    // that exists, the rest is dropped.
    void advance(std::chrono::milliseconds elapsed, std::vector<PcKey>& out);
    // True while bytes of an unfinished key are held.
    bool has_partial() const { return !partial_.empty(); }
    // How much longer the held bytes may wait before advance settles them.
    std::chrono::milliseconds time_left() const { return time_limit() - waited_; }

  private:
    // What the held bytes have begun.
    enum class Stage : unsigned char {
        idle,           // nothing held
        escape,         // ESC
        double_escape,  // ESC ESC: Alt+Esc, or Alt with a sequence
        csi,            // ESC [
        ss3,            // ESC O
        linux_function, // ESC [ [, the Linux console's F1-F5
        string_start,   // ESC P or ESC ]: a DCS or OSC string, or Alt with P or ]
        string,         // inside a DCS or OSC string
        string_escape,  // ESC inside a string: the start of its terminator
        utf8,           // part of a UTF-8 character
    };

    // How long the held bytes may wait in all.
    std::chrono::milliseconds time_limit() const;
    void take_byte(unsigned char byte, std::vector<PcKey>& out);
    void take_first(unsigned char byte, std::vector<PcKey>& out);
    void take_after_escape(unsigned char byte, std::vector<PcKey>& out);
    void take_after_double_escape(unsigned char byte, std::vector<PcKey>& out);
    void take_in_sequence(unsigned char byte, std::vector<PcKey>& out);
    void take_linux_function(unsigned char byte, std::vector<PcKey>& out);
    void take_utf8(unsigned char byte, std::vector<PcKey>& out);
    void take_in_string(unsigned char byte, std::vector<PcKey>& out);
    void take_string_escape(unsigned char byte, std::vector<PcKey>& out);
    void finish_string();
    void report(std::string_view answer);
    bool interrupts_sequence(unsigned char byte, std::vector<PcKey>& out);
    void begin_utf8(unsigned char lead);
    void finish_sequence(std::vector<PcKey>& out);
    void finish_utf8(std::vector<PcKey>& out);
    void hold(unsigned char byte);
    void keep(unsigned char byte);
    void clear();

    std::string partial_;
    // Where the terminal's answers go during a feed; none: they are dropped.
    std::vector<std::string>* reports_ = nullptr;
    std::chrono::milliseconds waited_{0};
    Stage stage_ = Stage::idle;
    // An ESC came before the sequence or character: Alt was held.
    bool alt_ = false;
    // The held sequence broke the grammar or grew too long; it ends as nothing.
    bool broken_ = false;
    bool intermediate_seen_ = false;
    int utf8_left_ = 0;
    char32_t code_point_ = 0;
};
