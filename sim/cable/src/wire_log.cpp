/*
 * Records the traffic between the program and its devices as lines of text in a file. WireLog
 * formats and writes the lines; around it, each Logged device owns the real one, forwards every
 * call to it and logs those that matter to the wire. WireLoggedDevices wraps the providers it is
 * given, and a wrapped provider in turn wraps each device that it opens, so callers keep using the
 * same interfaces. Devices and providers share the log through shared_ptr, but the inner providers
 * are held by reference and must outlive the wrappers.
 */
#include "sim/cable/wire_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace varnok::sim::cable {

// Append mode keeps what earlier runs wrote. When the file cannot be opened, the object remains
// usable: file_ is null and line drops everything, so the simulation goes on without a record.
WireLog::WireLog(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
    if (!file_)
        std::cerr << "VARNOK_SIM_WIRE_LOG: cannot open " << path << ": " << std::strerror(errno)
                  << "; the wire traffic is not recorded.\n";
}

WireLog::~WireLog() {
    // The open may have failed, and fclose must not be given a null pointer.
    if (file_)
        std::fclose(file_);
}

// Null means that no log is wanted, which an unset and an empty variable both say. Each call that
// finds a path opens the file anew with a mutex of its own.
std::shared_ptr<WireLog> WireLog::from_environment() {
    const char* path = std::getenv("VARNOK_SIM_WIRE_LOG");
    if (!path || !*path)
        return nullptr;
    return std::make_shared<WireLog>(path);
}

// Bytes 0x1B 0x05 sent to device "lpt 0378" give the line "lpt 0378 > 1B 05". With no bytes, the
// line ends after the direction sign.
void WireLog::frame(std::string_view device, char direction, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(device);
    text += ' ';
    text += direction;
    for (const std::uint8_t b : bytes) {
        text += ' ';
        // The upper four bits come first: 0x1B gives '1' and then 'B'.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    line(text);
}

// The " = " sets events apart from the '<' and '>' of frames, as in "lpt 0378 = claim".
void WireLog::note(std::string_view device, std::string_view text) {
    std::string all(device);
    all += " = ";
    all += text;
    line(all);
}

void WireLog::line(std::string_view text) {
    // Held for the text, the newline and the flush together, so lines from different threads
    // cannot mix.
    const std::lock_guard<std::mutex> held(mutex_);
    if (!file_)
        return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    // A program that ends without returning from main (a script exit code) still leaves
    // everything it sent in the file.
    std::fflush(file_);
}

namespace {

// Always four digits, with leading zeros: 0x378 gives "0378". Bits above the lowest 16 are
// dropped.
std::string hex4(unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(v >> 12) & 15], kDigits[(v >> 8) & 15], kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

std::string flag(bool on) { return on ? "1" : "0"; }

// Register accesses become frames of two bytes, the register number and then the value, so writing
// 0x55 to register 0 is logged as "> 00 55".
class LoggedPortIo final : public PortIo {
public:
    LoggedPortIo(std::unique_ptr<PortIo> inner, std::shared_ptr<WireLog> log)
        : inner_(std::move(inner)), log_(std::move(log)), name_("lpt " + hex4(inner_->base_address())) {}
    std::uint16_t base_address() const override { return inner_->base_address(); }
    bool claim() override {
        // Noted before the attempt, so a claim that fails is in the log too, without its result.
        log_->note(name_, "claim");
        return inner_->claim();
    }
    void release() override {
        log_->note(name_, "release");
        inner_->release();
    }
    bool claimed() const override { return inner_->claimed(); }
    std::uint8_t read_register(ParallelRegister reg) override {
        // The value exists only after the read, so here the inner call has to come first.
        const std::uint8_t value = inner_->read_register(reg);
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(reg), value};
        log_->frame(name_, '<', bytes);
        return value;
    }
    void write_register(ParallelRegister reg, std::uint8_t value) override {
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(reg), value};
        // A write is logged before it is carried out, so its line stands ahead of anything the
        // inner port does in response.
        log_->frame(name_, '>', bytes);
        inner_->write_register(reg, value);
    }
    const std::string& last_error() const override { return inner_->last_error(); }
    bool answers_at_once() const override { return inner_->answers_at_once(); }

private:
    // inner_ must stay declared before name_: members are initialised in the order of their
    // declaration, and name_ is built from inner_ because the constructor's parameter has been
    // moved from by then.
    std::unique_ptr<PortIo> inner_;
    std::shared_ptr<WireLog> log_;
    std::string name_;
};

class LoggedPortIoProvider final : public PortIoProvider {
public:
    LoggedPortIoProvider(PortIoProvider& inner, std::shared_ptr<WireLog> log) : inner_(inner), log_(std::move(log)) {}
    std::vector<ParallelPortInfo> list_ports() override { return inner_.list_ports(); }
    OpenResult<PortIo> open(std::uint16_t base_address) override {
        OpenResult<PortIo> opened = inner_.open(base_address);
        // Only a device that did open is wrapped. A failed result goes back as it came, with its
        // error.
        if (opened.device)
            opened.device = std::make_unique<LoggedPortIo>(std::move(opened.device), log_);
        return opened;
    }

private:
    PortIoProvider& inner_;
    std::shared_ptr<WireLog> log_;
};

// Settings are noted before they are forwarded, without the status they return; data is logged
// after the transfer, when its length is known. Plain queries, such as info and queue_status,
// leave no line.
class LoggedFtdiDevice final : public FtdiDevice {
public:
    LoggedFtdiDevice(std::unique_ptr<FtdiDevice> inner, std::shared_ptr<WireLog> log)
        : inner_(std::move(inner)), log_(std::move(log)), name_("ftdi " + inner_->info().serial) {}
    const FtdiDeviceInfo& info() const override { return inner_->info(); }
    bool is_open() const override { return inner_->is_open(); }
    FtdiStatus set_baud_rate(std::uint32_t baud) override {
        log_->note(name_, "baud " + std::to_string(baud));
        return inner_->set_baud_rate(baud);
    }
    FtdiStatus set_latency_timer(std::chrono::milliseconds latency) override {
        log_->note(name_, "latency " + std::to_string(latency.count()));
        return inner_->set_latency_timer(latency);
    }
    FtdiStatus set_bit_mode(std::uint8_t pin_mask, FtdiBitMode mode) override {
        // Both numbers are decimal, unlike the bytes of a frame: a mask of 0xFB is logged as 251.
        log_->note(name_, "bit mode " + std::to_string(pin_mask) + " " + std::to_string(static_cast<int>(mode)));
        return inner_->set_bit_mode(pin_mask, mode);
    }
    FtdiStatus set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) override {
        // The read time-out comes first, then the write time-out, both in milliseconds.
        log_->note(name_, "timeouts " + std::to_string(read.count()) + " " + std::to_string(write.count()));
        return inner_->set_timeouts(read, write);
    }
    FtdiStatus set_dtr(bool on) override {
        log_->note(name_, "dtr " + flag(on));
        return inner_->set_dtr(on);
    }
    FtdiStatus set_rts(bool on) override {
        log_->note(name_, "rts " + flag(on));
        return inner_->set_rts(on);
    }
    FtdiTransfer write(std::span<const std::uint8_t> data) override {
        const FtdiTransfer done = inner_->write(data);
        // Only the bytes that the device took are logged. The min keeps first() within the span
        // should the count be larger, which would be undefined behaviour. A write that took
        // nothing still leaves a line without bytes.
        log_->frame(name_, '>', data.first(std::min(done.count, data.size())));
        return done;
    }
    FtdiTransfer read(std::span<std::uint8_t> buffer) override {
        const FtdiTransfer done = inner_->read(buffer);
        // Reads that bring nothing are left out, or a polling host would fill the log with empty
        // lines.
        if (done.count != 0)
            log_->frame(name_, '<', std::span<const std::uint8_t>(buffer).first(std::min(done.count, buffer.size())));
        return done;
    }
    FtdiTransfer queue_status() override { return inner_->queue_status(); }
    FtdiStatus purge(bool receive, bool transmit) override {
        // The two flags are written together, receive first: "purge 10" clears the receive side
        // only.
        log_->note(name_, "purge " + flag(receive) + flag(transmit));
        return inner_->purge(receive, transmit);
    }
    FtdiStatus reset() override {
        log_->note(name_, "reset");
        return inner_->reset();
    }
    // Forwarded without a line, so the contents of the user area do not appear in the log.
    FtdiTransfer read_user_area(std::span<std::uint8_t> buffer) override { return inner_->read_user_area(buffer); }
    void close() override {
        log_->note(name_, "close");
        inner_->close();
    }
    bool answers_at_once() const override { return inner_->answers_at_once(); }

private:
    std::unique_ptr<FtdiDevice> inner_;
    std::shared_ptr<WireLog> log_;
    std::string name_;
};

class LoggedFtdiProvider final : public FtdiProvider {
public:
    LoggedFtdiProvider(FtdiProvider& inner, std::shared_ptr<WireLog> log) : inner_(inner), log_(std::move(log)) {}
    std::vector<FtdiDeviceInfo> list_devices() override { return inner_.list_devices(); }
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override { return wrap(inner_.open_by_serial(serial)); }
    OpenResult<FtdiDevice> open_by_index(int index) override { return wrap(inner_.open_by_index(index)); }

private:
    // Shared by both ways of opening, so that a device is logged alike whether it was found by
    // serial number or by index.
    OpenResult<FtdiDevice> wrap(OpenResult<FtdiDevice> opened) {
        if (opened.device)
            opened.device = std::make_unique<LoggedFtdiDevice>(std::move(opened.device), log_);
        return opened;
    }

    FtdiProvider& inner_;
    std::shared_ptr<WireLog> log_;
};

class LoggedUsbBulkDevice final : public UsbBulkDevice {
public:
    // Vendor and product make up the name, for example "usb 0012:0034", so two devices of the same
    // model cannot be told apart in the log.
    LoggedUsbBulkDevice(std::unique_ptr<UsbBulkDevice> inner, std::shared_ptr<WireLog> log)
        : inner_(std::move(inner)), log_(std::move(log)),
          name_("usb " + hex4(inner_->info().vendor_id) + ":" + hex4(inner_->info().product_id)) {}
    const UsbDeviceInfo& info() const override { return inner_->info(); }
    UsbStatus set_interface(int interface_number, int alternate_setting) override {
        log_->note(name_, "interface " + std::to_string(interface_number) + " " + std::to_string(alternate_setting));
        return inner_->set_interface(interface_number, alternate_setting);
    }
    UsbStatus clear_halt(std::uint8_t endpoint) override {
        // The endpoint is decimal here but hexadecimal in the frame names: endpoint 0x82 reads
        // "clear halt 130" in a note and "ep82" in a frame.
        log_->note(name_, "clear halt " + std::to_string(endpoint));
        return inner_->clear_halt(endpoint);
    }
    UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                           std::chrono::milliseconds timeout) override {
        const UsbTransfer done = inner_->bulk_write(endpoint, data, timeout);
        // After a time-out or an error, the part that did get through is still logged, since the
        // count decides and not the status.
        log_->frame(pipe(endpoint), '>', data.first(std::min(done.transferred, data.size())));
        return done;
    }
    UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds timeout) override {
        const UsbTransfer done = inner_->bulk_read(endpoint, buffer, timeout);
        // As with the FTDI reads, an empty transfer leaves no line.
        if (done.transferred != 0)
            log_->frame(pipe(endpoint), '<',
                        std::span<const std::uint8_t>(buffer).first(std::min(done.transferred, buffer.size())));
        return done;
    }
    bool detached() const override { return inner_->detached(); }
    void close() override {
        log_->note(name_, "close");
        inner_->close();
    }
    bool answers_at_once() const override { return inner_->answers_at_once(); }

private:
    // hex4 gives four digits and substr(2) keeps the last two: 0x82 becomes "0082" and then "82".
    // The top bit of a USB endpoint address is its direction, so the two directions get different
    // names.
    std::string pipe(std::uint8_t endpoint) const { return name_ + " ep" + hex4(endpoint).substr(2); }

    // Must precede name_, which the constructor builds from inner_->info().
    std::unique_ptr<UsbBulkDevice> inner_;
    std::shared_ptr<WireLog> log_;
    std::string name_;
};

class LoggedUsbBulkProvider final : public UsbBulkProvider {
public:
    LoggedUsbBulkProvider(UsbBulkProvider& inner, std::shared_ptr<WireLog> log) : inner_(inner), log_(std::move(log)) {}
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id) override {
        return inner_.enumerate(vendor_id, product_id);
    }
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor_id, std::uint16_t product_id, int index) override {
        OpenResult<UsbBulkDevice> opened = inner_.open(vendor_id, product_id, index);
        if (opened.device)
            opened.device = std::make_unique<LoggedUsbBulkDevice>(std::move(opened.device), log_);
        return opened;
    }

private:
    UsbBulkProvider& inner_;
    std::shared_ptr<WireLog> log_;
};

class LoggedSerialPort final : public SerialPort {
public:
    LoggedSerialPort(std::unique_ptr<SerialPort> inner, std::shared_ptr<WireLog> log)
        : inner_(std::move(inner)), log_(std::move(log)), name_("serial " + inner_->device_path()) {}
    const std::string& device_path() const override { return inner_->device_path(); }
    bool is_open() const override { return inner_->is_open(); }
    bool configure(const SerialSettings& s) override {
        // The order is baud rate, data bits, parity, stop bits, then DTR and RTS written together.
        // Parity and stop bits appear as the numbers of their enum values; DTR on with RTS off
        // ends the line in "10".
        log_->note(name_, "configure " + std::to_string(s.baud_rate) + " " + std::to_string(s.data_bits) + " " +
                              std::to_string(static_cast<int>(s.parity)) + " " +
                              std::to_string(static_cast<int>(s.stop_bits)) + " " + flag(s.dtr) + flag(s.rts));
        return inner_->configure(s);
    }
    bool set_baud_rate(std::uint32_t baud_rate) override {
        log_->note(name_, "baud " + std::to_string(baud_rate));
        return inner_->set_baud_rate(baud_rate);
    }
    bool set_dtr(bool on) override {
        log_->note(name_, "dtr " + flag(on));
        return inner_->set_dtr(on);
    }
    bool set_rts(bool on) override {
        log_->note(name_, "rts " + flag(on));
        return inner_->set_rts(on);
    }
    std::size_t write(std::span<const std::uint8_t> data) override {
        // The port may take fewer bytes than offered. Logging only those keeps the rest from
        // appearing twice when the caller sends it again.
        const std::size_t accepted = inner_->write(data);
        log_->frame(name_, '>', data.first(std::min(accepted, data.size())));
        return accepted;
    }
    SerialRead read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        const SerialRead got = inner_->read(buffer, timeout);
        // A read that timed out without data leaves no line.
        if (got.count != 0)
            log_->frame(name_, '<', std::span<const std::uint8_t>(buffer).first(std::min(got.count, buffer.size())));
        return got;
    }
    std::size_t input_waiting() override { return inner_->input_waiting(); }
    std::size_t output_waiting() override { return inner_->output_waiting(); }
    bool drain() override { return inner_->drain(); }
    void flush_input() override {
        // Worth a note because the bytes thrown away here never show up as a read.
        log_->note(name_, "flush input");
        inner_->flush_input();
    }
    void flush_output() override {
        log_->note(name_, "flush output");
        inner_->flush_output();
    }
    std::uint32_t take_line_errors() override { return inner_->take_line_errors(); }
    const std::string& last_error() const override { return inner_->last_error(); }
    void close() override {
        log_->note(name_, "close");
        inner_->close();
    }

private:
    // Must precede name_, which is built from inner_->device_path().
    std::unique_ptr<SerialPort> inner_;
    std::shared_ptr<WireLog> log_;
    std::string name_;
};

class LoggedSerialProvider final : public SerialPortProvider {
public:
    LoggedSerialProvider(SerialPortProvider& inner, std::shared_ptr<WireLog> log) : inner_(inner), log_(std::move(log)) {}
    std::vector<std::string> list_ports() override { return inner_.list_ports(); }
    OpenResult<SerialPort> open(const std::string& device_path, const SerialSettings& settings) override {
        // These first settings reach the port without a line in the log; only later calls on the
        // opened port are noted.
        OpenResult<SerialPort> opened = inner_.open(device_path, settings);
        if (opened.device)
            opened.device = std::make_unique<LoggedSerialPort>(std::move(opened.device), log_);
        return opened;
    }
    std::string com_device(int n) const override { return inner_.com_device(n); }

private:
    SerialPortProvider& inner_;
    std::shared_ptr<WireLog> log_;
};

// Has no fixed name, unlike the other devices: one socket can talk to several peers, so each frame
// is named after the peer of its datagram.
class LoggedUdpSocket final : public UdpSocket {
public:
    LoggedUdpSocket(std::unique_ptr<UdpSocket> inner, std::shared_ptr<WireLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    std::uint16_t local_port() const override { return inner_->local_port(); }
    bool set_broadcast(bool enabled) override {
        log_->note("udp", "broadcast " + flag(enabled));
        return inner_->set_broadcast(enabled);
    }
    bool send_to(const UdpEndpoint& to, std::span<const std::uint8_t> data) override {
        // Logged before the send, because the simulated network runs the programmer inside
        // send_to. A send that is then refused is therefore in the log as well.
        log_->frame(name(to), '>', data);
        return inner_->send_to(to, data);
    }
    UdpDatagram receive_from(std::size_t max_size, std::chrono::milliseconds timeout) override {
        UdpDatagram got = inner_->receive_from(max_size, timeout);
        // The status decides here, not the length: an empty datagram is still a datagram and gets
        // its line, while a time-out gets none.
        if (got.status == UdpReceiveStatus::datagram)
            log_->frame(name(got.from), '<', got.data);
        return got;
    }
    const std::string& last_error() const override { return inner_->last_error(); }

private:
    static std::string name(const UdpEndpoint& peer) { return "udp " + peer.address + ":" + std::to_string(peer.port); }

    std::unique_ptr<UdpSocket> inner_;
    std::shared_ptr<WireLog> log_;
};

class LoggedUdpProvider final : public UdpSocketProvider {
public:
    LoggedUdpProvider(UdpSocketProvider& inner, std::shared_ptr<WireLog> log) : inner_(inner), log_(std::move(log)) {}
    OpenResult<UdpSocket> bind(std::uint16_t local_port, const std::string& local_address) override {
        OpenResult<UdpSocket> opened = inner_.bind(local_port, local_address);
        if (opened.device)
            opened.device = std::make_unique<LoggedUdpSocket>(std::move(opened.device), log_);
        return opened;
    }

private:
    UdpSocketProvider& inner_;
    std::shared_ptr<WireLog> log_;
};

} // namespace

// A kind of device that inner does not offer stays null here too, so callers see the same set as
// without the log. The wrappers must be given log_, since the parameter log has already been moved
// from.
WireLoggedDevices::WireLoggedDevices(const DeviceProviders& inner, std::shared_ptr<WireLog> log)
    : log_(std::move(log)) {
    if (inner.port_io)
        port_io_ = std::make_unique<LoggedPortIoProvider>(*inner.port_io, log_);
    if (inner.ftdi)
        ftdi_ = std::make_unique<LoggedFtdiProvider>(*inner.ftdi, log_);
    if (inner.usb_bulk)
        usb_bulk_ = std::make_unique<LoggedUsbBulkProvider>(*inner.usb_bulk, log_);
    if (inner.serial)
        serial_ = std::make_unique<LoggedSerialProvider>(*inner.serial, log_);
    if (inner.udp)
        udp_ = std::make_unique<LoggedUdpProvider>(*inner.udp, log_);
}

WireLoggedDevices::~WireLoggedDevices() = default;

// The pointers are borrowed: they are valid only while this object lives, and are null for the
// kinds that were not wrapped.
DeviceProviders WireLoggedDevices::devices() const {
    DeviceProviders d;
    d.port_io = port_io_.get();
    d.ftdi = ftdi_.get();
    d.usb_bulk = usb_bulk_.get();
    d.serial = serial_.get();
    d.udp = udp_.get();
    return d;
}

} // namespace varnok::sim::cable
