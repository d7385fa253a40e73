#pragma once

#include <cstdint>

#include "base/xml.h"
#include "link/redp_hooks.h"

class Tcalyxo_master;
class Trfu_window_port;

// Replaces a logger's firmware in two stages over REDP: the running firmware
// takes the update program from the file's /RFU lists and jumps into it, which
// then takes the new firmware from the /FIRMWARE lists and jumps into that.
// Each stage: probe, init, clear, the memory lines (up to three consecutive
// ones per write), the CRC checks, the jump. The module resource reports every
// finished exchange through the hooks, which advance the one update state.
// Every failure ends the update in state 0 with a log line and rfu_failed.
//
// Which program runs is asked, never assumed: each probe's answer decides. A
// logger found in its update program (an earlier update broke off in the
// second stage) goes straight to the new firmware, whose memory alone it
// writes, and the update program it holds is checked against the file through
// the new firmware at the end. After the last jump the new firmware must
// answer the probe as a firmware before the update says it is done.
class Tfirmware_update : public Tredp_hooks {
public:
    explicit Tfirmware_update(Tcalyxo_master& master);

    void setWindow(Trfu_window_port* port) { window = port; }

    // Loads and checks the file; 0 on success, else 1 and "Program" refuses.
    int rfu_load_file(const char* path);
    void rfu_start();
    // 0 when the step is under way, 1 when nothing is to do or a list is done.
    int rfu_step(uint32_t step_state);
    // The window's timer expired.
    void rfu_on_timer();

    void on_redp_timeout() override;
    void on_redp_line_lost() override;
    void on_redp_set_done() override;
    void on_redp_get_done(uint32_t value) override;
    void on_redp_mem_w_range_done() override;
    void on_redp_mem_r_range_done(const uint8_t* data, unsigned count) override;
    void on_redp_refused(uint8_t command, uint8_t code) override;

    uint32_t state() const { return update_state; }
    bool loaded() const { return file_loaded; }

private:
    // The first entry of a list of the current stage; 1 when it has none.
    int startList(bool data, uint32_t next_state);
    int nextEntry(bool data);
    void sendEntry();
    void checkEntry();
    // A number of an entry, which the file's check has read already; when it
    // cannot be read after all, the update fails naming it and false.
    bool entryNumber(Txml_element entry, const char* attribute, unsigned* out);
    // A step of the state that a hook moved to; text when it cannot start.
    void advance(uint32_t next_state, const char* error);
    // A refused request: the update stops with an error.
    void sent(bool refused);
    void fail(const char* text);
    // A failure of the exchange under way, with what it left in the logger.
    void failHere(const char* what);
    // The new firmware runs and both memories were checked against the file.
    void finish();
    // A new REDP session at the update program's rate and address.
    void enterUpdateProgram();
    // The new firmware runs: a new REDP session, and in extension mode its
    // rate and address again.
    void leaveUpdateProgram();
    void log(const char* text);
    void progress(int kind, int value);
    void wait(int ms);

    Tcalyxo_master& master;
    Trfu_window_port* window = nullptr;
    myXMLdocument document;
    bool file_loaded = false;
    uint32_t update_state = 0;
    Txml_element data_cursor = nullptr;
    Txml_element crc_cursor = nullptr;
    int count = 0;
    uint16_t expected_crc = 0;
    // The link was switched to the update program's rate and address.
    bool link_switched = false;
    // The first probe of this run was asked at the other link too.
    bool other_link_asked = false;
    // This run found the update program running and did not write it.
    bool first_stage_skipped = false;
    // The new firmware answered its jump.
    bool firmware_jump_answered = false;
};
