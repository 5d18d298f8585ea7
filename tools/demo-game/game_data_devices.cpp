// The devices' data: the sound engine's first values, environment variable
// names, sample-bank paths and messages; the CD library's first state; the
// link play's settings, texts and message lines; the tick stack.
#include <string>

#include "tools/demo-game/game_data.h"
#include "tools/demo-game/game_files_names.h"

namespace demo::game_data {

using namespace mxls;

namespace {

void place_sound(Image& image) {
    image.put_string(gus_variable, "ULTRASND", 9);
    image.put_string(blaster_variable, "BLASTER", 8);
    image.put_string(dma_alloc_message, "No DMA buffer.\n", 20);
    image.put_string(dma_free_message, "DMA buffer stuck.\n", 20);
    image.put_string(lock_failed_message, "No lock.\n", 12);
    image.put_string(resample_read_mode, "rb", 3);
    image.put_string(resample_open_message, "Cannot open sample bank %s.\n", 100);
    image.put_string(bank_alloc_message, "No memory for sounds.\n", 26);
    // The highest DSP version taken: 2.01, the emulated card's (mono, with
    // auto-initialised DMA).
    image.put32(sb_version_limit, 0x201);
    // Until a card sets them: a mixing rate that divides safely (chosen:
    // 15,000 Hz), the UltraSound's rate, voices and running pairs.
    image.put32(output_rate, 15000);
    image.put32(gus_mix_rate, 44100);
    image.put32(gus_voice_count, 16);
    image.put32(gus_voice_mask, 0xFF);
    image.put32(bank_sample_rate, 15360);
    // No bank loaded yet: the first round start loads every team's bank.
    for (uint32_t s = 0; s < 4; s++) image.put32(bank_name_hash + 4 * s, 0);
}

void place_cd(Image& image) {
    // Nothing played yet (a negative start: the replay does nothing); the
    // drive before the installation check is D:.
    image.put32(cd_play_start, 0xFFFFFFFF);
    image.put32(cd_resume_pos, 0);
    image.put32(cd_playing, 0);
    image.put32(cd_paused, 0);
    image.put32(cd_play_end, 0);
    image.put8(cd_subunit, 0);
    image.put32(cd_drive, 3);
}

void place_link(Image& image, Spare& spare) {
    const std::pair<uint32_t, std::pair<const char*, size_t>> texts[] = {
        {uart_no_port_message, {"Serial port unknown.\n", 24}},
        {uart_no_answer_message, {"No UART.\n", 10}},
        {uart_no_irq_message, {"Serial IRQ unknown.\n", 23}},
        {uart_fifo_message, {"UART FIFO in use.\n", 22}},
        {uart_no_fifo_message, {"UART, no FIFO.\n", 16}},
        {uart_open_message, {"Serial port %X: vector %X, line %d.\n", 43}},
        {link_line_end, {"\n", 2}},
        {tick_stack_overflow_message, {"Clock stack overflow.\n", 23}},
        {tick_stack_underflow_message, {"Clock stack underflow.\n", 26}},
        {ipx_send_pending_message, {"SEND %d\n", 10}},
        {ipx_send_message, {"IPX send %d\n", 16}},
        {ipx_listen_message, {"IPX listen %d\n", 18}},
        {ipx_receive_message, {"RCV %d\n", 9}},
        {ipx_machines_full_message, {"Too many PCs.\n", 16}},
        {ipx_address_alloc_message, {"No memory for IPX address.\n", 28}},
        {ipx_address_alloc_ok_message, {"IPX address memory.\n", 22}},
        {ipx_address_free_message, {"IPX memory stuck.\n", 24}},
        {ipx_address_free_ok_message, {"IPX memory freed.\n", 25}},
        {ipx_socket_full_message, {"Sockets full.\n", 15}},
        {ipx_socket_open_message, {"Socket is open.\n", 22}},
        {ipx_socket_error_message, {"IPX socket %d\n", 19}},
        {link_no_setup_file_format, {"No file\n", 9}},
        {link_setup_file_format, {"F:%s\n", 7}},
        {link_settings_format, {"%d %X %d %d\n", 25}},
        {link_serial_format, {"%X %d %d %d %s\n", 41}},
        {link_variable, {"MOXLINK", 8}},
        {link_key_setup_file, {"F=", 3}},
        {link_key_wait_seconds, {"W=", 3}},
        {link_key_ipx_socket, {"S=", 3}},
        {link_key_resend_ticks, {"R=", 3}},
        {link_key_owner_control, {"O=", 3}},
        {link_key_uart_base, {"COM=", 5}},
        {link_key_uart_irq, {"IRQ=", 5}},
        {link_key_baud_rate, {"BPS=", 5}},
        {link_key_fifo_trigger, {"FIF=", 5}},
        {link_key_modem_string, {"MOD=", 5}},
        {setup_code_no_memory_message, {"No memory for the setup file.\n", 34}},
        {setup_code_reading_message, {"Reading setup file.\n", 24}},
        {setup_code_none_message, {"No setup file.\n", 18}},
        {setup_code_differ_format, {"The setup files differ: code %08X.\n", 50}},
        {setup_code_none_agreed_format, {"No setup files: code %d\n", 27}},
        {setup_code_agreed_format, {"Same setup file: %08X\n", 29}},
        {machine_line_format, {"Machine %d: ", 15}},
        {nibble_format, {"%X", 3}},
        {machine_player_format, {" player %d\n", 17}},
        {negotiation_status_format, {"%d PCs, %d s left\r", 25}},
        {master_line_message, {"Master:\n", 14}},
        {shared_seed_format, {"Seed %d\n", 13}},
        {modem_pause_message, {".", 2}},
        {modem_wait_message, {"*", 2}},
        {modem_spinner_format, {"%c\b", 4}},
        {modem_byte_format, {"%c", 3}},
        {modem_backslash_message, {"\\", 2}},
        {modem_equals_message, {"=", 2}},
        {modem_line_feed_message, {"\n", 42}},
        {modem_return_message, {"\r\n", 42}},
        {modem_seconds_format, {"%d ", 4}},
        {serial_draw_format, {"Machine %d drew %d.\n", 30}},
        {serial_master_format, {"Master: machine %d (%d).\n", 30}},
        {serial_tie_message, {"Same draw, once more.\n", 28}},
        {setup_file_variable, {"MOXELCFG", 9}},
        {link_no_settings_message, {"", 13}},
        {link_no_uart_message, {"No UART\n", 9}},
        {link_serial_message, {"Serial line.\n", 15}},
        {link_start_message, {"Setting up the link\n", 21}},
        {ipx_found_message, {"IPX found.\n", 15}},
        {ipx_entry_format, {"IPX at %08X\n", 16}},
        {ipx_version_format, {"IPX %02X %02X\n", 19}},
        {ipx_missing_message, {"No IPX driver.\n", 20}},
        {ipx_socket_format, {"Socket %X\n", 12}},
        {ipx_network_message, {"Network: ", 13}},
        {ipx_node_message, {" ", 2}},
        {link_alone_message, {"Nobody else joined.\n", 25}},
        {serial_close_format, {"%d %d %d %d%% %d %d%%\n", 35}},
        {serial_closed_message, {"Serial off.\n", 13}},
        {ipx_close_format, {"%d %d %d %d%%\n", 23}},
        {ipx_closed_message, {"IPX off.\n", 17}},
        {link_abort_format, {"Ended.\n", 14}},
        {link_behind_format, {"Link behind.\n", 24}},
    };
    for (const auto& [at, text] : texts) image.put_string(at, text.first, text.second);
    put_line(image, message_sent_line, "          MESSAGE SENT");
    put_line(image, message_cancelled_line, "          MESSAGE DROPPED");
    // The message line: the recipient in 0-7, the separator at 8, the text
    // from 9; the prompt's team-count digit at 22.
    put_line(image, message_line, "        :");
    put_line(image, message_prompt_line, "TO WHICH TEAM (1-4, 0) ?");
    put_line(image, message_other_team_line, "  A MESSAGE FOR ANOTHER TEAM");
    put_line(image, message_own_line, "  YOUR MESSAGE CAME BACK");
    // The characters a link message may hold: the blank, letters, digits and
    // the first 16 of the menu font's extra characters.
    const std::string chars = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" + std::string(kFontExtraChars, 16);
    image.put_bytes(message_chars, chars.data(), 53);
    // Link settings before the environment is read (chosen: a 30-second
    // wait, resend after 10 ticks, COM1 at 19,200 bits a second).
    image.put32(setup_file, 0);
    image.put32(wait_seconds, 30);
    image.put32(resend_ticks, 10);
    image.put32(owner_control, 1);
    image.put32(baud_rate, 19200);
    image.put32(uart_irq, 4);
    image.put32(uart_base, 0x3F8);
    image.put32(fifo_trigger, 8);
    image.put32(ipx_socket, 0x4D58);
    image.put32(link_mode, 0);
    image.put32(tick_stack_depth, 0);
    image.put32(link_applied_tick, 0);
    image.put32(message_send_index, 44);
    for (uint32_t t = 0; t < 4; t++) image.put32(link_team_owner + 4 * t, 31);
    (void)spare;
}

}  // namespace

void place_devices(Image& image, Spare& spare) {
    place_sound(image);
    place_cd(image);
    place_link(image, spare);
}

}  // namespace demo::game_data
