/*
 * Finds a newer firmware image for the connected interface, checks it in full, then programs,
 * verifies and starts it. check_interface_firmware() fills image_, buffer_ and display_, which
 * run() depends on, and hands over to the view; run() goes through its phases in a fixed order.
 * Parallel and USB cables are driven by byte commands, the programmer through SapLink, and the
 * phases branch between them. A phase reports through step() and gives up by throwing Failed,
 * which run() turns into false once the display offers a retry.
 */
#include "probe/interface/firmware_update.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/interface/sap_link.h"
#include "probe/usb/crc.h"

namespace varnok {

namespace {

constexpr std::uint32_t kBlockSize = 0x4000;
constexpr std::uint32_t kParallelBlock = 0x8000;
// Programming uses this 24-bit address, but reading goes through the 16-bit window at
// kUsbReadBack. An offset is the same in both: 0x0FBFFE is offset 0x3FFE and is read at 0x7FFE.
constexpr std::uint32_t kUsbBlock = 0x0F8000;
constexpr std::uint16_t kUsbReadBack = 0x4000;  // where command 4 sees the USB block
constexpr std::uint16_t kBlockProtect = 0xFF7E;
constexpr std::uint32_t kRow = 64;
constexpr std::uint32_t kLongMs = 3000;
constexpr std::uint32_t kEraseBlockMs = 2000;
constexpr std::uint32_t kNormalMs = 1250;
// First byte of an extended command; the byte after it selects the operation, such as 10 to
// program or 11 to erase.
constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kReadBytes = 4;
constexpr std::uint8_t kRunCode = 3;
constexpr std::uint8_t kMarker = 0x88;
// Subtracted from an image address to get the device address passed to the programmer, so
// 0x0FF70100 becomes 0x100. kProgrammerRecord is passed as it stands.
constexpr std::uint32_t kProgrammerBase = 0x0FF70000;
constexpr std::uint32_t kProgrammerRecord = 0xF010FFF8;
constexpr std::uint32_t kProgrammerRestartMs = 5500;

// digits is a minimum width: shorter values are padded with zeros and longer ones are not cut.
std::string hex(std::uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

// Picks the byte that starts at bit shift, so a shift of 0 gives the low byte: from 0x1234, shift
// 8 yields 0x12 and shift 0 yields 0x34.
std::uint8_t hi(std::uint32_t v, int shift) { return static_cast<std::uint8_t>(v >> shift); }

// "d.dd" of a three-digit version number.
std::string version_dots(int v) {
    // 105 becomes 1.05. The leading zero matters because the image parser compares the version
    // text exactly.
    char b[8];
    std::snprintf(b, sizeof b, "%d.%02d", (v / 100) % 10, v % 100);
    return b;
}

}  // namespace

// clock_ is taken from setup_, not from the parameter, which has been moved from by then. This
// relies on setup_ being declared ahead of clock_ in the class.
FirmwareUpdate::FirmwareUpdate(FirmwareCable& cable, FirmwareUpdateView* view, Setup setup)
    : cable_(cable), view_(view), setup_(std::move(setup)), clock_(setup_.clock ? *setup_.clock : system_clock()) {}

// ---- finding and checking an image ----

FirmwareUpdate::Found FirmwareUpdate::find_best_image(const FirmwareCheckRequest& request) const {
    Found best;
    const std::string pattern = std::string(text::trim(request.pattern));
    const std::size_t dot = pattern.rfind('.');
    if (pattern.empty() || dot == std::string::npos) return best;
    const std::string base = pattern.substr(0, dot);
    // Only a strictly higher version replaces the best so far, so on a tie the file found first,
    // and with it the earlier folder, wins. A folder that cannot be listed is passed over without
    // an exception.
    for (const auto& folder : setup_.folders) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The base as the pattern spells it (any case), a dot, three digits.
            if (name.size() != base.size() + 4 || name[base.size()] != '.' ||
                !text::iequals(std::string_view(name).substr(0, base.size()), base))
                continue;
            const std::string digits = name.substr(base.size() + 1);
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
            // The conversion cannot throw, since exactly three decimal digits have been
            // established above.
            const int v = std::stoi(digits);
            if (v > best.version) best = Found{it->path(), v};
        }
    }
    return best;
}

void FirmwareUpdate::check_interface_firmware(const FirmwareCheckRequest& request) {
    if (text::trim(request.pattern).empty()) return;
    request_ = request;
    kind_ = &cable_kind(request.transport);
    best_ = find_best_image(request);
    // Version 0 means that no file matched. An interface that already has the best version or a
    // later one is left alone.
    if (best_.version == 0 || request.version_number >= best_.version) return;
    const std::string base = request.pattern.substr(0, request.pattern.rfind('.'));
    // The whole image is read and checked before anybody is asked or anything is touched.
    FirmwareImageResult read = read_firmware_image(best_.file, base, version_dots(best_.version));
    if (!read.image) {
        if (setup_.status) setup_.status("Firmware update refused: " + read.error);
        return;
    }
    image_ = std::move(read.image);
    // Bytes the image does not cover stay 0xFF. program_rows() sends the whole block, gaps
    // included.
    buffer_.assign(kBlockSize, 0xFF);
    if (cable_memory()) {
        const std::uint32_t start = parallel() ? kParallelBlock : kUsbBlock;
        for (const auto& c : image_->chunks) {
            // The last byte is compared inclusively. For a parallel cable the block is 0x8000 to
            // 0xBFFF, so 256 bytes at 0xBF80 would end at 0xC07F and are refused. The subtraction
            // of 1 cannot wrap, as the parser makes no empty chunks. The same test keeps the copy
            // below and the index in verify() within the block.
            if (c.address < start || c.address + c.data.size() - 1 > start + kBlockSize - 1 ||
                c.data.size() > kBlockSize) {
                if (setup_.status)
                    setup_.status("Firmware update refused: " + best_.file.filename().string() +
                                  ": The Update File contains invalid data.");
                // Dropping the image makes a later run() stop at its first check instead of
                // programming a partly filled buffer.
                image_.reset();
                return;
            }
            std::copy(c.data.begin(), c.data.end(), buffer_.begin() + (c.address - start));
        }
    }
    display_ = FirmwareUpdateDisplay{};
    display_.current = request.version_text;
    display_.update = version_dots(best_.version);
    if (!view_) {
        if (setup_.status)
            setup_.status("Firmware " + display_.update + " is available for this interface (" +
                          best_.file.filename().string() + "); update it from a program run with a display.");
        return;
    }
    view_->show_modal(*this);
}

// ---- the window ----

void FirmwareUpdate::show() {
    if (view_) view_->changed(display_);
}

void FirmwareUpdate::step(std::string text) {
    // Copied for the display first, because the next line moves the text into the log.
    display_.step = text;
    steps_.push_back(std::move(text));
    show();
}

// Puts up the retry question, then boots the cable if asked. The display is refreshed first
// because booting can take seconds.
void FirmwareUpdate::failure_display(bool boot) {
    display_.look = FirmwareUpdateDisplay::Look::failed;
    display_.ok_visible = false;
    display_.detected = "Firmware update failed. Retry?";
    display_.yes_no_visible = true;
    show();
    // A cable is left in its original firmware, which can take the update again.
    if (boot) boot_and_detect(0);
}

// Does not return: the display is brought up to date before the throw, so run() has nothing left
// to show when it catches Failed.
void FirmwareUpdate::fail(std::string text, bool boot) {
    step(std::move(text));
    failure_display(boot);
    throw Failed{};
}

void FirmwareUpdate::success_display() {
    display_.look = FirmwareUpdateDisplay::Look::succeeded;
    display_.current = display_.update;
    display_.detected = "Firmware update successful.";
    display_.yes_no_visible = false;
    show();
    boot_and_detect(0xAA);
}

// ---- commands ----

void FirmwareUpdate::command(std::initializer_list<std::uint8_t> head, std::span<const std::uint8_t> data,
                             std::uint32_t timeout_ms) {
    // The timeout goes with the last byte alone, the earlier ones being sent without one. head
    // must not be empty, or there would be no last byte to send.
    std::vector<std::uint8_t> bytes(head);
    bytes.insert(bytes.end(), data.begin(), data.end());
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) cable_.put_byte(bytes[i]);
    cable_.put_last_byte(bytes.back(), timeout_ms);
}

std::uint16_t FirmwareUpdate::command_reply(std::initializer_list<std::uint8_t> head,
                                            std::span<const std::uint8_t> data, std::uint32_t timeout_ms) {
    command(head, data, timeout_ms);
    return cable_.receive_reply();
}

std::uint16_t FirmwareUpdate::read_word(std::uint16_t address) {
    return command_reply({kReadBytes, hi(address, 8), hi(address, 0), 2}, {}, kNormalMs);
}

// The length travels in one byte, so out may hold at most 255 bytes; callers ask for one row of
// 64, which arrives as 32 words, high byte first. With an odd length the low byte of the last word
// is dropped.
void FirmwareUpdate::read_block(std::uint16_t address, std::span<std::uint8_t> out) {
    command({kReadBytes, hi(address, 8), hi(address, 0), static_cast<std::uint8_t>(out.size())}, {}, kNormalMs);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        const std::uint16_t w = cable_.receive_reply();
        out[i] = hi(w, 8);
        if (i + 1 < out.size()) out[i + 1] = hi(w, 0);
    }
}

// The two cable kinds differ in both field order and width: parallel takes a 16-bit address and
// then the length, USB a 24-bit length and then the address. For 64 bytes at 0x0F8000 the USB head
// is 7, 10, 0, 0, 0x40, 0x0F, 0x80, 0. Callers treat a reply of 0 as success.
std::uint16_t FirmwareUpdate::program(std::uint32_t address, std::span<const std::uint8_t> data) {
    const auto n = static_cast<std::uint32_t>(data.size());
    if (parallel())
        return command_reply({kEscape, 10, hi(address, 8), hi(address, 0), hi(n, 8), hi(n, 0)}, data, kLongMs);
    return command_reply({kEscape, 10, hi(n, 16), hi(n, 8), hi(n, 0), hi(address, 16), hi(address, 8), hi(address, 0)},
                         data, kLongMs);
}

// The command answers with two words, and both are fetched even where the caller ignores them, so
// that neither is left to be taken for the next reply.
std::pair<std::uint16_t, std::uint16_t> FirmwareUpdate::firmware_version_words() {
    command({kEscape, 14}, {}, kNormalMs);
    const std::uint16_t w1 = cable_.receive_reply();
    const std::uint16_t w2 = cable_.receive_reply();
    return {w1, w2};
}

void FirmwareUpdate::wait_ms(std::uint32_t ms) { clock_.sleep_for(std::chrono::milliseconds(ms)); }

// Looks for the interface again after asking for one of its firmwares: callers pass 0 for the
// original and 0xAA for the updated one. The value is sent to parallel cables only; USB cables are
// switched by restart_firmware().
void FirmwareUpdate::boot_and_detect(std::uint8_t wake) {
    if (!cable_memory()) return;
    if (parallel()) cable_.set_wake_data(wake);
    cable_.detect_interface();
    // Identification starts a USB cable's updated firmware whenever its block still checks
    // out (an erase that failed on the first block leaves it so): the original firmware is
    // asked for again, or the next erase would go to a firmware that refuses it.
    if (usb() && wake == 0) restart_firmware(false);
}

void FirmwareUpdate::restart_firmware(bool updated) {
    command({kEscape, static_cast<std::uint8_t>(updated ? 16 : 15)}, {}, kLongMs);
    // A high-speed cable is off the bus while it starts again.
    wait_ms(cable_.high_speed() ? 2000 : 50);
}

// Returns true only after the cable has been sent back to its boot firmware and detected again. On
// false, connect() asks for the original firmware with the ordinary restart command.
bool FirmwareUpdate::switch_hs_cable_to_original() {
    if (!usb() || !cable_.high_speed()) return false;
    const std::uint16_t w1 = read_word(0xC058), w2 = read_word(0xC05A);
    int major = 255, minor = 255;
    // For the text 5.32 the words are 0x352E and 0x3332, giving major 5 and minor 32; the dot in
    // the low byte of the first word is ignored. A first word of 0xFFFF leaves both at 255, which
    // the test on major then turns away.
    if (w1 != 0xFFFF) {
        major = hi(w1, 8) - '0';
        minor = (hi(w2, 8) - '0') * 10 + (hi(w2, 0) - '0');
    }
    display_.original = std::to_string(major) + "." + std::to_string(minor);
    show();
    if (major != 5 || minor > 32) return false;
    firmware_version_words();
    const std::uint16_t flag = read_word(0x1CB2);
    if ((flag & 0xFF) == 0 && minor == 30) return false;
    // Spoil the updated firmware's marker, so that the cable stays in its boot firmware.
    const std::uint8_t spoil[] = {0, 0};
    // Same layout as the USB form of program(): length 2, address 0x0FBFFE, the place where
    // marker_and_checksum() writes the marker and the checksum.
    command_reply({kEscape, 10, 0, 0, 2, 0x0F, 0xBF, 0xFE}, spoil, kLongMs);
    read_word(0x7FFE);
    static constexpr std::array<std::uint16_t, 14> kBackToBoot = {0x180B, 0x4003, 0x0018, 0x0B20, 0x0301,
                                                                  0xCD00, 0x6604, 0x35FD, 0x0436, 0xFA18,
                                                                  0x0301, 0x0000, 0x3C20, 0xFE00};
    // Stores the words at 0x1B30 to 0x1B4A. The run command below names the same start address, so
    // the two must change together.
    for (std::size_t i = 0; i < kBackToBoot.size(); ++i)
        cable_.write_word(static_cast<std::uint16_t>(0x1B30 + 2 * i), kBackToBoot[i]);
    // Replies are switched off just around the run command. They must be switched on again before
    // detection, which talks to the cable as usual.
    cable_.set_reply_expected(false);
    cable_.set_settle_delay_ms(2000);
    command({kRunCode, 0x1B, 0x30}, {}, 100);
    cable_.set_reply_expected(true);
    // Eight seconds for the cable to leave the bus and come back, messages processed.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 4; ++i) {
            wait_ms(500);
            // Shortens the settle delay in step with the time already waited: 1500, 1000 and 500
            // ms after the first three half seconds, then 0 at the end of the round.
            if (round == 0 && i < 3) cable_.set_settle_delay_ms(1500 - 500 * static_cast<std::uint32_t>(i));
        }
        cable_.set_settle_delay_ms(0);
        cable_.process_messages();
    }
    cable_.detect_interface();
    return true;
}

// Reads four characters as two words, high byte first, enough for a version such as 5.32.
std::string FirmwareUpdate::rom_text(std::uint16_t address) {
    std::string t;
    for (std::uint16_t a : {address, static_cast<std::uint16_t>(address + 2)}) {
        const std::uint16_t w = read_word(a);
        t += static_cast<char>(hi(w, 8));
        t += static_cast<char>(hi(w, 0));
    }
    return t;
}

std::string FirmwareUpdate::version_display_text() {
    // The version text sits at offset 0x58 of the update block, which is read from 0x8000 on a
    // parallel cable and from 0x4000 on a USB cable.
    const std::uint16_t updated = parallel() ? 0x8058 : 0x4058;
    return "Orvane Cable Rom Versions - " + rom_text(updated) + "(Updated)/" + rom_text(0xC058) + "(Original)";
}

// ---- the run ----

bool FirmwareUpdate::run() {
    // Clears the log and the question, so a retry starts afresh. The image and the filled buffer
    // are kept from the check and used again.
    steps_.clear();
    display_.look = FirmwareUpdateDisplay::Look::running;
    display_.detected = "Interface hardware detected with old firmware. Updating...      (Please Wait)";
    display_.yes_no_visible = false;
    display_.ok_visible = false;
    step("");
    try {
        if (!image_) fail("Cant find Update file.", false);
        connect();
        step("");
        step("Loading new Firmware data ...");
        // The image was read and checked before the question; it is what goes in.
        step("Success.");
        // The order matters: rows go into an erased block, and the marker is written only after
        // verify() has compared the data, so a run that stops earlier does not reach it.
        erase();
        prepare();
        program_rows();
        verify();
        marker_and_checksum();
        finish();
        step("Success.");
        step("");
        fpga();
        step("");
        step("All steps completed successfully.");
        success_display();
        return true;
    } catch (const Failed&) {
        // Whoever threw Failed has already updated the display.
        return false;
    } catch (const CommandException&) {
        // The session is ending: the abort has asked the program to close.
        throw;
    } catch (const std::exception&) {
        step("Error.");
        failure_display(false);
        return false;
    }
}

void FirmwareUpdate::connect() {
    if (!cable_memory()) {
        // A device id check of 0 means success. prepare(), finish() and fpga() use the programmer
        // pointer without testing it, so this check has to come before them.
        SapLink* sap = cable_.programmer();
        if (!sap || sap->sap_check_device_id() != 0) fail("Error. Check Port, Power, and Connections.");
        return;
    }
    step("Booting Orvane to original firmware (please wait) ... ");
    if (parallel()) {
        cable_.set_wake_data(0);
        cable_.set_link_counts(65535, 160);
        boot_and_detect(0);
    } else if (!switch_hs_cable_to_original()) {
        restart_firmware(false);
    }
    if (cable_.link_failed()) fail("Error. Check Port, Power, and Connections.");
    const auto [w1, w2] = firmware_version_words();
    if (cable_.link_failed()) fail("Error. Check Port, Power, and Connections.");
    // Builds a three-digit number from the digits around the dot: 5.32 gives 500 + 30 + 2 = 532.
    const int running = (hi(w1, 8) - '0') * 100 + (hi(w2, 8) - '0') * 10 + (hi(w2, 0) - '0');
    step("Success. Version is " + std::to_string(running) + ".");
    step(version_display_text());
}

void FirmwareUpdate::erase() {
    step("Erasing MCU Firmware \"update\" block ... ");
    if (parallel()) {
        const std::uint16_t r = command_reply({kEscape, 11}, {}, kLongMs);
        if (cable_.link_failed() || r != 0) fail("Flash Erase Failed. Result = $" + hex(r, 4));
        step("Success.");
        step("Success.");
        cable_.set_link_counts(65535, 32);
    } else if (usb()) {
        // Erases the 32 blocks 0x40 to 0x5F one by one, with up to three attempts for each. After
        // a failed attempt the cable is booted back to its original firmware, also after the
        // third, before the update is given up.
        for (std::uint16_t block = 0x40; block <= 0x5F; ++block) {
            std::uint16_t r = 0;
            for (int attempt = 1;; ++attempt) {
                r = command_reply({kEscape, 11, hi(block, 8), hi(block, 0)}, {}, kEraseBlockMs);
                if (!cable_.link_failed() && r == 0) break;
                cable_.set_link_counts(65535, 160);
                boot_and_detect(0);
                if (attempt == 3) fail("Flash Erase Failed. Result = $" + hex(r, 4));
            }
        }
        step("Success.");
        // The arguments are a length of 0x004000 and the address 0x0F8000, the whole update block.
        // A nonzero reply counts as a failed erase even though each block reported success.
        const std::uint16_t r = command_reply({kEscape, 12, 0, 0x40, 0, 0x0F, 0x80, 0}, {}, kLongMs);
        if (cable_.link_failed() || r != 0) fail("Flash Erase Failed.");
        step("Flash Erase Success.");
        cable_.set_link_counts(65535, 32);
    } else {
        SapLink* sap = cable_.programmer();
        for (std::uint8_t sector = 16; sector <= 23; ++sector) {
            // Here 0 means failure, the reverse of the cable commands, where a reply of 0 means
            // success.
            if (!sap || sap->sap_erase_sector(sector) == 0) {
                step("Could not erase upgrade blocks.");
                failure_display(true);
                throw Failed{};
            }
        }
    }
}

// For the programmer the writing happens here, not in program_rows(). Length and CRC are collected
// on the way for the record that finish() writes, and are reset first so that a retry does not add
// to old totals.
void FirmwareUpdate::prepare() {
    programmer_total_ = 0;
    programmer_crc_ = 0;
    if (cable_memory()) return;  // the cables' block was filled and checked with the image
    SapLink* sap = cable_.programmer();
    for (const auto& c : image_->chunks) {
        // This CRC starts at 0 and is not complemented, unlike firmware_image_crc(), so the two
        // values are not interchangeable.
        crc_update(c.data, programmer_crc_);
        programmer_total_ += static_cast<std::uint32_t>(c.data.size());
        const std::uint32_t device = c.address - kProgrammerBase;
        step("Programming MCU flash bytes at Address $" + hex(device, 8) + ".");
        if (!sap->sap_write_block(device, c.data)) fail("Error during programming ad address $" + hex(device, 8) + ".");
    }
}

void FirmwareUpdate::program_rows() {
    if (cable_memory()) {
        const std::uint32_t start = parallel() ? kParallelBlock : kUsbBlock;
        // 0x4000 / 64 makes 256 rows. Row 1 of a parallel cable goes to 0x8040 and is taken from
        // buffer offset 0x40.
        for (std::uint32_t row = 0; row < kBlockSize / kRow; ++row) {
            const std::uint32_t address = start + kRow * row;
            const std::uint16_t r = program(address, std::span(buffer_).subspan(kRow * row, kRow));
            const std::string where =
                "Programming MCU flash bytes at Address $" + hex(address, parallel() ? 4 : 8);
            if (cable_.link_failed() || r != 0) fail(where + " : ERROR!!!");
            step(where + " : Success.");
        }
    }
    step("Programming MCU Flash ... Success.");
    step("");
}

void FirmwareUpdate::verify() {
    if (parallel()) {
        for (const auto& c : image_->chunks) {
            step("Verifying " + std::to_string(c.data.size()) + " MCU flash bytes at address $" + hex(c.address, 4) +
                 " ... ");
            // Reads two bytes at a time, high byte first. If a chunk has an odd length, the low
            // byte of its last word lies outside the chunk and is not compared.
            for (std::size_t i = 0; i < c.data.size(); i += 2) {
                const auto a = static_cast<std::uint16_t>(c.address + i);
                const std::uint16_t w = read_word(a);
                if (cable_.link_failed()) fail("Error. Check Port, Power, and Connections.");
                if (hi(w, 8) != c.data[i]) fail("ERROR! at " + hex(a, 4));
                if (i + 1 < c.data.size() && hi(w, 0) != c.data[i + 1]) fail("ERROR! at " + hex(a + 1u, 4));
            }
        }
    } else if (usb()) {
        step("Verifying MCU Flash ... ");
        // The whole USB block is read before anything is compared, so one link test covers all the
        // reads and a broken link is not reported as a data error.
        std::vector<std::uint8_t> back(kBlockSize, 0xFF);
        for (std::uint32_t row = 0; row < kBlockSize / kRow; ++row)
            read_block(static_cast<std::uint16_t>(kUsbReadBack + kRow * row), std::span(back).subspan(kRow * row, kRow));
        if (cable_.link_failed()) fail("Error. Check Port, Power, and Connections.");
        for (const auto& c : image_->chunks) {
            step("Verifying " + std::to_string(c.data.size()) + " MCU flash bytes at address $" + hex(c.address, 8) +
                 " ... ");
            for (std::size_t i = 0; i < c.data.size(); ++i)
                if (back[c.address - kUsbBlock + i] != c.data[i])
                    fail("ERROR! at " + hex(c.address + static_cast<std::uint32_t>(i), 8));
        }
    }
    step("Verifying MCU Flash ... ");
    step("Success.");
}

void FirmwareUpdate::marker_and_checksum() {
    step("Programming MCU key in flash ... ");
    if (!cable_memory()) {
        step("Success.");
        return;
    }
    // A parallel cable gets the marker byte alone. A USB cable gets a pair, with 0xFF holding the
    // place of the checksum, which is not known yet.
    const std::uint8_t marker[] = {kMarker, 0xFF};
    std::uint16_t r = parallel() ? program(0xBFFE, std::span(marker, 1)) : program(0x0FBFFE, marker);
    if (cable_.link_failed() || r != 0) fail("Failure.");
    step("Success.");

    step("Calculating MCU checksum ...");
    // The CRC runs from the marker down to the start of the block and leaves out the last byte,
    // where the checksum itself will go. It is taken from what the cable reads back, not from
    // buffer_, so the marker must already be programmed.
    std::uint8_t crc = 0;
    if (parallel()) {
        // From the highest address down: 0xBFFE from its word, then each word low byte first.
        crc8_update(std::span<const std::uint8_t>(std::array<std::uint8_t, 1>{hi(read_word(0xBFFE), 8)}), crc);
        for (std::uint32_t a = 0xBFFC; a >= kParallelBlock; a -= 2) {
            const std::uint16_t w = read_word(static_cast<std::uint16_t>(a));
            const std::uint8_t pair[2] = {hi(w, 0), hi(w, 8)};
            crc8_update(pair, crc);
        }
    } else {
        std::vector<std::uint8_t> back(kBlockSize, 0xFF);
        for (std::uint32_t row = 0; row < kBlockSize / kRow; ++row)
            read_block(static_cast<std::uint16_t>(kUsbReadBack + kRow * row), std::span(back).subspan(kRow * row, kRow));
        // Starts at offset 0x3FFE, the marker. The index is unsigned, so the loop ends when i
        // wraps after 0 and i + 1 becomes 0; a test for i >= 0 would never end it.
        for (std::size_t i = kBlockSize - 2; i + 1 > 0; --i) crc8_update(std::span(&back[i], 1), crc);
    }
    if (cable_.link_failed()) fail("Error. Check Port, Power, and Connections.");
    checksum_ = crc;
    step(" ($" + hex(crc, 2) + ") ... Success. ");
    step("Programming MCU checksum to flash ... ");
    const std::uint8_t with_checksum[] = {kMarker, crc};
    // The parallel cable adds the checksum at 0xBFFF, while the USB cable has the pair written
    // again with the same marker in front.
    r = parallel() ? program(0xBFFF, std::span(&crc, 1)) : program(0x0FBFFE, with_checksum);
    if (cable_.link_failed() || r != 0) fail("Failure.");
    step("Success.");

    step("Verifying MCU checksum in flash ... ");
    // Both addresses name the last word of the block, whose low byte is the checksum.
    const std::uint16_t stored = read_word(parallel() ? 0xBFFE : 0x7FFE);
    if (cable_.link_failed() || hi(stored, 0) != crc) fail("Failure.");
    step("Success.");
}

void FirmwareUpdate::finish() {
    if (parallel()) {
        // The register is programmed only if it does not hold 0x80 yet, and is then read back to
        // confirm it.
        if (hi(read_word(kBlockProtect), 8) != 0x80) {
            step("Programming MCU block protect register ... ");
            const std::uint8_t protect = 0x80;
            if (program(kBlockProtect, std::span(&protect, 1)) != 0 || cable_.link_failed()) fail("Failure.");
            step("Success.");
            step("Verifying MCU block protect register ... ");
            if (hi(read_word(kBlockProtect), 8) != 0x80) fail("Failure.");
            step("Success.");
        }
        step("");
        step("Resetting Orvane to updated firmware ... ");
        boot_and_detect(0xAA);
        if (cable_.link_failed()) fail("Error. Check LPT/USB port, POWER, Connections.");
        step("Success.");
        step(version_display_text());
    } else if (usb()) {
        step("");
        step("Resetting Orvane to updated firmware ... ");
        boot_and_detect(0xAA);
        // For a USB cable the detection above sends no wake value, so the updated firmware is
        // requested explicitly here. The version words are read next only to show that the link
        // still answers.
        restart_firmware(true);
        firmware_version_words();
        if (cable_.link_failed()) fail("Error. Check LPT/USB port, POWER, Connections.");
        step("Success.");
        step(version_display_text());
    } else {
        SapLink* sap = cable_.programmer();
        step("Programming Checksum/Length ... ");
        // Length in the first four bytes, CRC in the last four, both high byte first: a length of
        // 0x00012345 is stored as 00 01 23 45. It is written before the restart, once all chunks
        // are in place.
        std::uint8_t record[8];
        for (int i = 0; i < 4; ++i) {
            record[i] = hi(programmer_total_, 24 - 8 * i);
            record[4 + i] = hi(programmer_crc_, 24 - 8 * i);
        }
        if (!sap->sap_write_block(kProgrammerRecord, record)) fail("Error. Check LPT/USB port, POWER, Connections.");
        step("Success. Length = " + std::to_string(programmer_total_) + " bytes, CRC = $" + hex(programmer_crc_, 8));
        step("Resetting Device ... ");
        sap->sap_restart_device(kProgrammerRestartMs);
        if (sap->sap_check_device_id() != 0) fail("Failure after resetting device.");
        cable_.detect_interface();
    }
}

void FirmwareUpdate::fpga() {
    if (cable_memory()) return;
    SapLink* sap = cable_.programmer();
    step("Checking FPGA Version ... ");
    std::string running, carried;
    sap->sap_fpga_version(running);
    sap->sap_firmware_fpga_version(carried);
    step("FPGA Version is " + running);
    // The versions are compared as text, and the upgrade goes ahead only if the carried one sorts
    // after the running one.
    if (!(carried > running)) return;
    const std::string failed = "Failed upgrading FPGA design, resetting device.  Please try again.";
    step("Upgrading FPGA version from " + running + " to " + carried + ", please wait up to 60 seconds...");
    if (!sap->sap_fpga_upgrade()) {
        // The device is restarted before the retry question appears, so failure_display() is told
        // not to boot anything.
        step(failed);
        sap->sap_restart_device(kProgrammerRestartMs);
        failure_display(false);
        throw Failed{};
    }
    step("Resetting device, please wait ...");
    sap->sap_restart_device(kProgrammerRestartMs);
    // The version is read again after the restart, because the upgrade counts as done only when
    // the device reports the carried version.
    sap->sap_fpga_version(running);
    if (running != carried) {
        step(failed);
        sap->sap_restart_device(kProgrammerRestartMs);
        failure_display(false);
        throw Failed{};
    }
    step("Successfully upgraded the FPGA design.");
}

}  // namespace varnok
