/*
 * Simulates a programmer that sits between the host and the cable, reached over a byte stream. The
 * port passes written bytes to the framing, which cuts out frames, checks their CRC and hands the
 * good ones to the core; the core answers by itself or asks the cable, and the framed reply is
 * queued for a later read. An empty optional means silence, while an empty vector is a real answer
 * of length zero. Image bytes gather in store_ until a restart judges them.
 */
#include "sim/cable/programmer.h"

#include <algorithm>

namespace varnok::sim::cable {

std::uint8_t crc8_smbus(std::span<const std::uint8_t> bytes, std::uint8_t crc) {
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Bit-reflected CRC-32, low bit first. The result is not inverted at the end, so it differs from
// the common zlib value; the trailer check compares against this plain form.
std::uint32_t crc32_plain(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

ProgrammerCore::ProgrammerCore(CableCommands& cable, Clock& clock, ProgrammerIdentity identity)
    : cable_(cable), clock_(clock), identity_(std::move(identity)) {}

unsigned ProgrammerCore::restarts() const {
    const auto held = hold();
    return restarts_;
}

// A programmer that has not restarted yet is available at once; after a restart it stays away
// until restart_time has passed. request() calls this with hold() already taken, so hold() has to
// allow being taken again by the same thread.
bool ProgrammerCore::available() const {
    const auto held = hold();
    return restarts_ == 0 || clock_.now() - restarted_at_ >= identity_.restart_time;
}

// Splits the stored bytes into the 8-byte trailer and everything else, then compares the trailer's
// two big-endian words with the image's byte count and its CRC. An image of 0x12345 bytes needs a
// trailer starting 00 01 23 45. The CRC relies on store_ being walked in ascending address order,
// whatever order the blocks arrived in.
bool ProgrammerCore::firmware_image_valid() const {
    std::vector<std::uint8_t> image, trailer;
    for (const auto& [address, byte] : store_) {
        if (address >= kProgrammerTrailerAddress && address < kProgrammerTrailerAddress + 8)
            trailer.push_back(byte);
        else
            image.push_back(byte);
    }
    if (trailer.size() != 8 || image.empty())
        return false;
    auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(trailer[at]) << 24 | static_cast<std::uint32_t>(trailer[at + 1]) << 16 |
               static_cast<std::uint32_t>(trailer[at + 2]) << 8 | trailer[at + 3];
    };
    return be32(0) == image.size() && be32(4) == crc32_plain(image);
}

void ProgrammerCore::restart() {
    ++restarts_;
    restarted_at_ = clock_.now();
    // Clearing the store after an install keeps the next restart from counting the same image
    // again. An image that does not check out stays in the store, so later writes can still
    // complete it.
    if (firmware_image_valid()) {
        ++installed_images_;
        store_.clear();
    }
}

std::optional<std::vector<std::uint8_t>> ProgrammerCore::request(std::uint8_t type, std::span<const std::uint8_t> s) {
    const auto held = hold();
    if (faults_.dead || !available())
        return std::nullopt;
    auto reply = carry_out(type, s);
    // The fault drops the reply after the request was carried out, so its effects remain and a
    // host that retries repeats them. Requests that have no reply do not use up the count.
    if (reply && faults_.drop_replies) {
        --faults_.drop_replies;
        return std::nullopt;
    }
    return reply;
}

std::optional<std::vector<std::uint8_t>> ProgrammerCore::carry_out(std::uint8_t type,
                                                                   std::span<const std::uint8_t> s) {
    auto text = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
    if (type == 0x15 || type == 0x08) {
        std::optional<std::vector<std::uint8_t>> reply;
        // Type 0x15 hands the stream to the cable unchanged. Type 0x08 carries an escape whose
        // sub-code is the first byte less 100: a stream starting with 114 becomes 07 0E, followed
        // by the remaining bytes.
        if (type == 0x15) {
            reply = cable_.answer(s);
        } else if (!s.empty() && s[0] >= 100) {
            std::vector<std::uint8_t> escape{0x07, static_cast<std::uint8_t>(s[0] - 100)};
            escape.insert(escape.end(), s.begin() + 1, s.end());
            reply = cable_.answer(escape);
        }
        if (!reply)
            return std::vector<std::uint8_t>{}; // no 0xEE: the host sees a failed transfer
        reply->push_back(0xEE);
        return reply;
    }
    // The commands below switch on s[0], so an empty stream has to be turned away first.
    if (s.empty())
        return std::nullopt;
    if (type == 0x01) {
        switch (s[0]) {
        case 0x0B: return text(identity_.identification);
        case 0x1D: return text(identity_.firmware_version);
        case 0x1F: return text(identity_.fpga_running);
        case 0x24: return text(identity_.fpga_carried);
        case 0x20: { // discovery: "Server" and a zero byte
            static constexpr std::uint8_t kServer[] = {'S', 'e', 'r', 'v', 'e', 'r', 0};
            // The length test comes first because std::equal reads as many bytes of kServer as the
            // stream has after its command byte: 1 + 7 = 8.
            if (s.size() != 8 || !std::equal(s.begin() + 1, s.end(), std::begin(kServer)))
                return std::nullopt;
            return text("VNK,0," + identity_.description + "," + identity_.identification);
        }
        default: return std::nullopt;
        }
    }
    if (type == 0x02) {
        switch (s[0]) {
        case 0x03:
            restart();
            return std::nullopt;
        case 0x05: { // sector erase: the update may only touch the image sectors
            if (s.size() != 2)
                return std::vector<std::uint8_t>{0};
            // Checked after the length, so a malformed request does not use up an injected
            // failure.
            if (faults_.fail_erases) {
                --faults_.fail_erases;
                return std::vector<std::uint8_t>{0};
            }
            if (s[1] < 16 || s[1] > 23)
                return std::vector<std::uint8_t>{0};
            erased_sectors_.push_back(s[1]);
            return std::vector<std::uint8_t>{1};
        }
        case 0x07: { // block write: address (32), length (16), data
            if (s.size() < 7)
                return std::vector<std::uint8_t>{0};
            const std::uint32_t address = static_cast<std::uint32_t>(s[1]) << 24 |
                                          static_cast<std::uint32_t>(s[2]) << 16 |
                                          static_cast<std::uint32_t>(s[3]) << 8 | s[4];
            const std::size_t length = static_cast<std::size_t>(s[5] << 8 | s[6]);
            // The length field must match the bytes that really follow the 7-byte prefix, which
            // keeps the copy below inside the stream. The largest block makes a stream of 7 + 228
            // = 235 bytes. A zero length is accepted and stores nothing.
            if (length != s.size() - 7 || length > 228)
                return std::vector<std::uint8_t>{0};
            for (std::size_t i = 0; i < length; ++i)
                store_[address + static_cast<std::uint32_t>(i)] = s[7 + i];
            return std::vector<std::uint8_t>{1};
        }
        case 0x1F:
            fpga_upgrade_started_ = true;
            fpga_upgrade_started_at_ = clock_.now();
            return std::vector<std::uint8_t>{1};
        case 0x20: {
            if (!fpga_upgrade_started_)
                return text("FPGA UPGRADE NOT STARTED");
            // The upgrade finishes when the host polls, not on a timer: fpga_running keeps its old
            // text until the first poll after fpga_upgrade_time. The started flag stays set, so
            // further polls report completion again.
            if (clock_.now() - fpga_upgrade_started_at_ < identity_.fpga_upgrade_time)
                return text("FPGA UPGRADE IN PROGRESS");
            identity_.fpga_running = identity_.fpga_carried;
            return text("FPGA UPGRADE COMPLETED SUCCESSFULLY");
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

SerialProgrammerPort::SerialProgrammerPort(ProgrammerCore& core, Clock& clock, std::string path)
    : framing_(core), clock_(clock), path_(std::move(path)) {}

bool SerialProgrammerPort::configure(const SerialSettings& settings) {
    if (!open_)
        return false;
    return set_baud_rate(settings.baud_rate);
}

bool SerialProgrammerPort::set_baud_rate(std::uint32_t baud_rate) {
    if (!open_ || baud_rate == 0) {
        error_ = "baud rate not possible";
        return false;
    }
    error_.clear();
    return true;
}

// The request is carried out before this returns, so a reply is already queued when the host comes
// to read.
std::size_t SerialProgrammerPort::write(std::span<const std::uint8_t> data) {
    if (!open_)
        return 0;
    framing_.receive(data, to_host_);
    return data.size();
}

// Bytes may arrive in any split; an incomplete frame stays in from_host_ for the next call. The
// short form is a length byte and the body, as in 03 01 0B and a CRC. The long form is 00 and a
// 16-bit total that includes its own two bytes, so 00 00 05 also announces a body of 3.
void SerialProgrammerFraming::receive(std::span<const std::uint8_t> bytes, std::deque<std::uint8_t>& to_host) {
    from_host_.insert(from_host_.end(), bytes.begin(), bytes.end());
    for (;;) {
        if (from_host_.empty())
            return;
        std::size_t header = 1, body = from_host_[0]; // body: type, stream and crc
        if (from_host_[0] == 0) {
            if (from_host_.size() < 3)
                return;
            header = 3;
            const std::size_t total = static_cast<std::size_t>(from_host_[1] << 8 | from_host_[2]);
            if (total < 4) {
                ++bad_frames_;
                from_host_.clear();
                return;
            }
            body = total - 2;
        }
        // Only a short length of 1 gets here. Dropping that single byte and trying again lets the
        // reader find the next frame start.
        if (body < 2) {
            ++bad_frames_;
            from_host_.erase(from_host_.begin());
            continue;
        }
        if (from_host_.size() < header + body)
            return;
        const std::span<const std::uint8_t> frame(from_host_.data() + header, body);
        const bool crc_ok = crc8_smbus(frame.first(body - 1)) == frame[body - 1];
        std::optional<std::vector<std::uint8_t>> reply;
        if (crc_ok)
            reply = core_.request(frame[0], frame.subspan(1, body - 2));
        else
            ++bad_frames_; // a damaged frame gets no answer
        // The frame is a view into from_host_, so it must not be erased until the core has
        // finished with it.
        from_host_.erase(from_host_.begin(), from_host_.begin() + static_cast<std::ptrdiff_t>(header + body));
        if (!reply)
            continue;
        const std::size_t n = reply->size();
        // A reply's length counts the reply bytes alone and no CRC follows. A reply of 300 bytes
        // starts 00 01 2C; an empty one is 00 00 00.
        if (n > 0 && n <= 255) {
            to_host.push_back(static_cast<std::uint8_t>(n));
        } else {
            to_host.push_back(0);
            to_host.push_back(static_cast<std::uint8_t>(n >> 8));
            to_host.push_back(static_cast<std::uint8_t>(n));
        }
        to_host.insert(to_host.end(), reply->begin(), reply->end());
    }
}

SerialRead SerialProgrammerPort::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    SerialRead r;
    if (!open_) {
        r.error = true;
        error_ = "port closed";
        return r;
    }
    r.count = std::min(buffer.size(), to_host_.size());
    std::copy_n(to_host_.begin(), r.count, buffer.begin());
    to_host_.erase(to_host_.begin(), to_host_.begin() + static_cast<std::ptrdiff_t>(r.count));
    // A short read waits out the whole timeout, even when some bytes were copied.
    if (r.count < buffer.size()) {
        clock_.sleep_for(timeout);
        r.timed_out = true;
    }
    return r;
}

OpenResult<SerialPort> SimSerialProvider::open(const std::string& device_path, const SerialSettings& settings) {
    if (device_path != path_)
        return OpenResult<SerialPort>::failure("No simulated serial port \"" + device_path + "\".");
    auto port = std::make_unique<SerialProgrammerPort>(core_, clock_, path_);
    if (!port->configure(settings))
        return OpenResult<SerialPort>::failure("Simulated serial port: " + port->last_error());
    return OpenResult<SerialPort>::success(std::move(port));
}

} // namespace varnok::sim::cable
