/*
 * Drives one serial device from a worker thread. open puts the device in raw mode with the
 * requested frame, speed and modem lines, then starts run, which waits in poll on the device and
 * on an eventfd. Other threads hand buffers over through requestRead and requestWrite, which store
 * them under request_lock and set a request bit through raise. The worker copies them into its own
 * transfers in takeRequests and moves bytes whenever poll reports the device ready. It reports
 * each finished transfer, each line change and its own end to the listener. The first failure
 * passed to fail decides endReason, and the worker closes the device itself on its way out.
 */
#include "platform/serial_port.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Poll timeout while modem lines are sampled, so the loop reaches sampleLines at least this often
// even when no request or device event wakes it.
constexpr int line_sample_ms = 200;

struct Tbaud_speed {
    int baud;
    speed_t speed;
};

// Maps each accepted integer baud rate to its termios speed constant. A rate not listed here is
// refused; for example, 14400 finds no entry and set_speed returns false.
constexpr Tbaud_speed baud_speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Linear search that gives input and output the same speed. False means either that no entry
// matched or that one of the cfset calls failed.
bool set_speed(termios* tio, int baud) {
    for (const Tbaud_speed& entry : baud_speeds) {
        if (entry.baud == baud) {
            return cfsetispeed(tio, entry.speed) == 0 && cfsetospeed(tio, entry.speed) == 0;
        }
    }
    return false;
}

bool set_frame(termios* tio, const Tserial_settings& settings) {
    // Clears every size, parity, stop and hardware-flow bit first, so nothing from the earlier
    // configuration combines with the new frame.
    tio->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (settings.data_bits) {
        case 5: tio->c_cflag |= CS5; break;
        case 6: tio->c_cflag |= CS6; break;
        case 7: tio->c_cflag |= CS7; break;
        case 8: tio->c_cflag |= CS8; break;
        default: return false;
    }
    // Parity 1 is odd and 2 is even; any other value leaves parity off because its bits were
    // cleared above.
    if (settings.parity == 1) {
        tio->c_cflag |= PARENB | PARODD;
    } else if (settings.parity == 2) {
        tio->c_cflag |= PARENB;
    }
    // Only 1 or 2 stop bits pass; for example, 3 returns false, which apply_settings reports as a
    // frame the port cannot have.
    if (settings.stop_bits == 2) {
        tio->c_cflag |= CSTOPB;
    } else if (settings.stop_bits != 1) {
        return false;
    }
    // Flow 3 and 4 set no flags here; they only change which modem lines set_modem_lines raises.
    if (settings.flow == 1) {
        tio->c_cflag |= CRTSCTS;
    } else if (settings.flow == 2) {
        tio->c_iflag |= IXON | IXOFF;
    }
    return true;
}

// Devices without modem lines (pseudo-terminals) refuse these ioctls; that is
// no reason to refuse the port.
bool modem_ioctl(int fd, unsigned long request, int lines) {
    // A zero mask makes no call, so flow 4 skips the set and the default skips the clear.
    if (lines == 0 || ioctl(fd, request, &lines) == 0) {
        return true;
    }
    // ENOTTY and EINVAL count as success. Any other errno fails and stays in errno for the
    // caller's message.
    return errno == ENOTTY || errno == EINVAL;
}

bool set_modem_lines(int fd, int flow) {
    // By default RTS and DTR are raised. Flow 3 raises DTR and drops RTS; flow 4 raises nothing
    // and drops both.
    int on = TIOCM_RTS | TIOCM_DTR;
    int off = 0;
    if (flow == 3) {
        on = TIOCM_DTR;
        off = TIOCM_RTS;
    } else if (flow == 4) {
        on = 0;
        off = TIOCM_RTS | TIOCM_DTR;
    }
    return modem_ioctl(fd, TIOCMBIS, on) && modem_ioctl(fd, TIOCMBIC, off);
}

// "" when the device took the settings, else why not.
std::string apply_settings(int fd, const Tserial_settings& settings) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return std::string("its settings cannot be read: ") + std::strerror(errno);
    }
    // Raw mode comes first, then the local and receiver flags, then frame and speed, so the later
    // steps override what cfmakeraw chose.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // One byte completes a read; with 0 a read of an empty queue would look
    // like the end of the device.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // The frame is checked before the speed, so a bad frame is reported even when the baud rate is
    // also unsupported.
    if (!set_frame(&tio, settings)) {
        return "the frame of " + std::to_string(settings.data_bits) + " data and " +
               std::to_string(settings.stop_bits) + " stop bits is not one a serial port has";
    }
    if (!set_speed(&tio, settings.baud)) {
        return "the baud rate " + std::to_string(settings.baud) + " is not one this system supports";
    }
    // TCSANOW applies the settings at once, without waiting for pending output.
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return "it refused the settings at " + std::to_string(settings.baud) + " baud: " + std::strerror(errno);
    }
    // Modem lines are set only after the termios settings have taken effect.
    if (!set_modem_lines(fd, settings.flow)) {
        return std::string("it refused its modem lines: ") + std::strerror(errno);
    }
    return {};
}

// Errors that only mean "try later": the caller keeps its transfer and waits for the next poll
// round.
bool is_retry(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

// The eventfd is made once per object and reused across opens; its errno is kept so open can
// refuse with the system's reason.
Tserial_port::Tserial_port(Tserial_port_listener* port_listener)
    : listener(port_listener), wakeup_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wakeup_fd < 0) {
        wakeup_error = errno;
    }
}

// close joins the worker before the eventfd is closed, because the worker polls it and raise
// writes to it.
Tserial_port::~Tserial_port() {
    close();
    if (wakeup_fd >= 0) {
        ::close(wakeup_fd);
    }
}

unsigned Tserial_port::open(const char* device_path, const Tserial_settings& settings) {
    // Any earlier worker is stopped and joined first, so open never runs alongside a worker.
    close();
    unsigned result = 0;
    open_failure.clear();
    end_cause = END_NONE;
    end_error = 0;
    // A null path still goes through the checks below, so a missing eventfd can be added to the
    // same result.
    const std::string device = device_path ? device_path : "";
    int fd = device_path ? ::open(device_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (!device_path) {
        result |= SERIAL_OPEN_DEVICE_FAILED;
        open_failure = "no device";
    } else if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) {
        result |= SERIAL_OPEN_DEVICE_FAILED;
        open_failure = device + ": " + std::strerror(errno);
    } else {
        const std::string refused = apply_settings(fd, settings);
        if (!refused.empty()) {
            result |= SERIAL_OPEN_SETTINGS_FAILED;
            open_failure = device + ": " + refused;
        }
    }
    // The missing eventfd adds its bit even when the device failed too, but the device's reason
    // stays the message. For example, both failing returns 0x40 | 0x100 = 0x140.
    if (wakeup_fd < 0) {
        result |= SERIAL_OPEN_NO_WAKEUP;
        if (open_failure.empty()) {
            open_failure = std::string("no wake-up channel for its worker: ") + std::strerror(wakeup_error);
        }
    }
    // On any failure the descriptor is closed here and no worker starts, so device_fd stays -1
    // from the close above.
    if (result != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return result;
    }

    // Nothing of an earlier connection may reach this one: no stop request
    // left by a close after that worker had ended, no stale buffers.
    std::uint64_t stale = 0;
    // The eventfd is nonblocking, so this loop empties its counter and stops at EAGAIN.
    while (read(wakeup_fd, &stale, sizeof stale) > 0) {
    }
    {
        std::lock_guard<std::mutex> guard(request_lock);
        requests = 0;
    }
    read_transfer = {};
    write_transfer = {};
    monitor_lines = settings.monitor_lines;
    {
        std::lock_guard<std::mutex> guard(device_lock);
        // Published under device_lock because setBaudrate reads device_fd from other threads.
        device_fd = fd;
    }
    int lines = 0;
    // Sampling starts only if the device answers TIOCMGET now, and last_lines starts from that
    // reading. A device that refuses TIOCMGET gets no poll timeout but still gets
    // received-character reports.
    sample_lines = monitor_lines && ioctl(fd, TIOCMGET, &lines) == 0;
    last_lines = lines;

    // running is set before the thread starts, so isRunning and endReason treat the port as
    // running at once.
    running = true;
    worker = std::thread(&Tserial_port::run, this);
    return 0;
}

// Stop is raised and joined only when a worker exists. The device is closed afterwards, or right
// away if open failed or the worker has already closed it.
void Tserial_port::close() {
    if (worker.joinable()) {
        raise(REQUEST_STOP);
        worker.join();
    }
    closeDevice();
}

// A null buffer gives length 0, which takeRequests turns into an inactive read, so no
// onDataArrived follows.
void Tserial_port::requestRead(void* buffer, unsigned length) {
    {
        std::lock_guard<std::mutex> guard(request_lock);
        requested_read.data = static_cast<unsigned char*>(buffer);
        requested_read.length = buffer ? length : 0;
    }
    raise(REQUEST_READ);
}

// A zero-length write is still activated; it completes on the first writable poll with onDataSent
// and no bytes written.
void Tserial_port::requestWrite(const void* data, unsigned length) {
    {
        std::lock_guard<std::mutex> guard(request_lock);
        requested_write.data = static_cast<const unsigned char*>(data);
        requested_write.length = data ? length : 0;
    }
    raise(REQUEST_WRITE);
}

// Runs on the caller's thread, and device_lock keeps the worker's closeDevice from closing the
// descriptor mid-call. Only the speed changes; the other settings are read back and kept.
bool Tserial_port::setBaudrate(int baud) {
    std::lock_guard<std::mutex> guard(device_lock);
    termios tio{};
    return device_fd >= 0 && tcgetattr(device_fd, &tio) == 0 && set_speed(&tio, baud) &&
           tcsetattr(device_fd, TCSANOW, &tio) == 0;
}

// The bit is set under the lock before the eventfd is signalled, so the woken worker finds it in
// takeRequests.
void Tserial_port::raise(unsigned request) {
    {
        std::lock_guard<std::mutex> guard(request_lock);
        requests |= request;
    }
    std::uint64_t one = 1;
    // Only a full counter refuses, and then the worker is woken already.
    (void)!write(wakeup_fd, &one, sizeof one);
}

void Tserial_port::run() {
    listener->onConnected();
    for (;;) {
        // Input is polled only while a read is pending and output only while a write is pending;
        // hang-up and error come back from poll either way.
        pollfd fds[2] = {{wakeup_fd, POLLIN, 0}, {device_fd, 0, 0}};
        if (read_transfer.active) {
            fds[1].events |= POLLIN;
        }
        if (write_transfer.active) {
            fds[1].events |= POLLOUT;
        }
        if (poll(fds, 2, sample_lines ? line_sample_ms : -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(END_POLL);
            break;
        }
        // A stop ends the loop before this round's device events are handled;
        // writeWhatTheDeviceTakes pushes out pending writes first.
        if ((fds[0].revents & POLLIN) && !takeRequests()) {
            end_cause = END_STOPPED;
            writeWhatTheDeviceTakes();
            break;
        }
        const short device_events = fds[1].revents;
        // Read and write are tried before the hang-up check, so bytes that came with a hang-up are
        // still delivered.
        if ((device_events & POLLIN) && read_transfer.active && !readSome()) {
            break;
        }
        if ((device_events & POLLOUT) && write_transfer.active && !writeSome()) {
            break;
        }
        if (device_events & POLLHUP) {
            fail(END_HUNG_UP);
            break;
        }
        if (device_events & (POLLERR | POLLNVAL)) {
            fail(END_DEVICE_ERROR);
            break;
        }
        // Sampled after every wake-up, not only after timeouts, with each sample compared against
        // the one before.
        if (sample_lines) {
            sampleLines();
        }
    }
    // running goes false before onDisconnected, so endReason already answers inside that callback.
    running = false;
    closeDevice();
    listener->onDisconnected();
}

// Several raises before the worker wakes fold into one round here. Returns false on a stop.
bool Tserial_port::takeRequests() {
    std::uint64_t count = 0;
    while (read(wakeup_fd, &count, sizeof count) > 0) {
    }
    std::lock_guard<std::mutex> guard(request_lock);
    const unsigned taken = requests;
    requests = 0;
    if (taken & REQUEST_STOP) {
        // A write handed over with the stop still goes out at the stop.
        if ((taken & REQUEST_WRITE) && !write_transfer.active) {
            // Only the write bit is kept, for writeWhatTheDeviceTakes; a read requested with the
            // stop is dropped.
            requests = REQUEST_WRITE;
        }
        return false;
    }
    // A request while the previous transfer still runs is not a new one.
    if ((taken & REQUEST_READ) && !read_transfer.active) {
        // The transfer is copied under request_lock, so later requests cannot change the running
        // transfer.
        read_transfer = requested_read;
        read_transfer.done = 0;
        read_transfer.active = read_transfer.length > 0;
    }
    if ((taken & REQUEST_WRITE) && !write_transfer.active) {
        write_transfer = requested_write;
        write_transfer.done = 0;
        write_transfer.active = true;
    }
    return true;
}

// After a stop, writes the current transfer and any write the listener hands over from onDataSent.
// It stops as soon as a write makes no progress or fails. The descriptor is nonblocking, so a
// device that takes nothing ends this at once instead of holding up the close.
void Tserial_port::writeWhatTheDeviceTakes() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(request_lock);
            if (!write_transfer.active && (requests & REQUEST_WRITE)) {
                requests &= ~static_cast<unsigned>(REQUEST_WRITE);
                write_transfer = requested_write;
                write_transfer.done = 0;
                write_transfer.active = true;
            }
        }
        if (!write_transfer.active) {
            return;
        }
        // For example, a 64-byte write of which the device takes 16 moves done from 0 to 16 and
        // loops. A retry error then leaves done at 16 and returns.
        const unsigned before = write_transfer.done;
        // The next write the listener hands over on onDataSent is taken above.
        if (!writeSome() || (write_transfer.active && write_transfer.done == before)) {
            return;
        }
    }
}

bool Tserial_port::readSome() {
    Ttransfer<unsigned char>& t = read_transfer;
    // Reads only what is still missing; for example, 10 requested bytes arriving as 4 and then 6
    // complete on the second read with done at 10.
    const ssize_t n = read(device_fd, t.data + t.done, t.length - t.done);
    if (n > 0) {
        t.done += static_cast<unsigned>(n);
        // With monitoring on, each read that brought bytes reports received_char together with the
        // current lines.
        if (monitor_lines) {
            reportLines(false, false, true, modemLines());
        }
        if (t.done == t.length) {
            t.active = false;
            listener->onDataArrived(t.length);
        }
        return true;
    }
    // 0 is the end of the device (the other side of a pseudo-terminal closed).
    if (n == 0) {
        return fail(END_OF_FILE);
    }
    // A retryable error keeps the transfer; any other error ends the worker with END_READ.
    return is_retry(errno) || fail(END_READ);
}

bool Tserial_port::writeSome() {
    Ttransfer<const unsigned char>& t = write_transfer;
    // A zero-length or already finished write skips the system call and completes at once.
    if (t.done < t.length) {
        const ssize_t n = write(device_fd, t.data + t.done, t.length - t.done);
        if (n < 0) {
            return is_retry(errno) || fail(END_WRITE);
        }
        // Partial writes are kept; the rest goes out on later POLLOUT rounds.
        t.done += static_cast<unsigned>(n);
    }
    if (t.done == t.length) {
        t.active = false;
        listener->onDataSent();
    }
    return true;
}

// Always returns false, so a step that ends the worker can return fail(...) directly.
bool Tserial_port::fail(int cause) {
    // The first failure is the cause: what follows it is its consequence.
    int none = END_NONE;
    // errno is captured before the exchange; only the call that moves end_cause from END_NONE
    // stores it.
    const int error = errno;
    if (end_cause.compare_exchange_strong(none, cause)) {
        end_error = error;
    }
    return false;
}

std::string Tserial_port::endReason() const {
    // Empty while the worker runs, since end_cause may still change.
    if (running) {
        return {};
    }
    const std::string error = std::strerror(end_error.load());
    switch (end_cause.load()) {
        case END_STOPPED: return "the program closed it";
        case END_OF_FILE: return "the device went away (end of its line)";
        case END_READ: return "reading failed: " + error;
        case END_WRITE: return "writing failed: " + error;
        case END_HUNG_UP: return "the device went away (it hung up)";
        case END_DEVICE_ERROR: return "the device reported an error";
        case END_POLL: return "waiting for it failed: " + error;
        default: return {};
    }
}

// A refused TIOCMGET reads as no lines on, which is why a device without modem lines reports both
// lines as off.
int Tserial_port::modemLines() const {
    int lines = 0;
    if (ioctl(device_fd, TIOCMGET, &lines) != 0) {
        return 0;
    }
    return lines;
}

void Tserial_port::sampleLines() {
    const int lines = modemLines();
    // Ring counts only on its rising edge, and carrier on either edge. For example, RI going from
    // off to on gives ring, while RI staying on does not.
    const bool ring = (lines & TIOCM_RI) && !(last_lines & TIOCM_RI);
    const bool carrier_changed = ((lines ^ last_lines) & TIOCM_CD) != 0;
    last_lines = lines;
    if (ring || carrier_changed) {
        reportLines(ring, carrier_changed, false, lines);
    }
}

void Tserial_port::reportLines(bool ring, bool carrier_changed, bool received_char, int lines) {
    Tserial_line_events events;
    events.ring = ring;
    events.carrier_changed = carrier_changed;
    events.received_char = received_char;
    events.ring_on = (lines & TIOCM_RI) != 0;
    events.carrier_on = (lines & TIOCM_CD) != 0;
    listener->onLineEvents(events);
}

// Called both by the worker at its end and by close after the join; resetting to -1 makes the
// second call do nothing.
void Tserial_port::closeDevice() {
    std::lock_guard<std::mutex> guard(device_lock);
    if (device_fd >= 0) {
        ::close(device_fd);
        device_fd = -1;
    }
}
