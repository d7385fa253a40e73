/*
 * Joins a serial port's worker thread to the GUI thread through events. Tserial_resource is the
 * facade: it refuses or does nothing when its platform part could not be made, and otherwise
 * forwards each call to Tserial_resource_win32, which owns the port. The worker's callbacks
 * (onConnected, onDataArrived and the rest) signal win32_* events. These come back through
 * Tserial_resource_win32::OnNotification to the facade, which maps each one to its own public
 * event for the owner. Writes go out one at a time: a send while one is going out is queued under
 * write_lock, and onDataSent starts the next. Reads also come one chunk at a time, each released
 * by dataHasBeenRead.
 */
#include "base/serial_resource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/log.h"

namespace {


// A member pointer to one flag of Tserial_line_events, with the log text printed when that flag is
// set.
struct Tline_report {
    bool Tserial_line_events::*flag;
    const char* text;
};

// The order of this table is the order of the log lines that onLineEvents prints for one set of
// events.
constexpr Tline_report line_reports[] = {
    {&Tserial_line_events::ring, "CommEvent EV_RING\t\t "},
    {&Tserial_line_events::carrier_changed, "CommEvent EV_RLSD\t\t "},
    {&Tserial_line_events::received_char, "CommEvent EV_RXCHAR\t"},
    {&Tserial_line_events::ring_on, "ModemStat MS_RING_ON\t "},
    {&Tserial_line_events::carrier_on, "ModemStat MS_RLSD_ON\t "},
};

}  // namespace

void Tserial_enum::scan() {
    ports.scan();
    // Every entry from 0 to Tport_list::max_number is rewritten, so a port that has gone since the
    // last scan drops back to 0.
    for (int number = 0; number <= Tport_list::max_number; ++number) {
        present[number] = ports.isPresent(number) ? 1 : 0;
    }
}

// port(this) makes this object the port's listener. The events are given this as their resource,
// so their signals come back through OnNotification.
Tserial_resource_win32::Tserial_resource_win32(Tserial_resource* facade)
    : parent(facade), port(this) {
    setParameter("name", "srw32");
    setOwner(facade);
    win32_CONNECTED.init("win32_CONNECTED", this);
    win32_DISCONNECTED.init("win32_DISCONNECTED", this);
    win32_DATA_ARRIVAL.init("win32_DATA_ARRIVAL", this);
    win32_DATA_SENT.init("win32_DATA_SENT", this);
    win32_RING.init("win32_RING", this);
    win32_CD_ON.init("win32_CD_ON", this);
    win32_CD_OFF.init("win32_CD_OFF", this);
}

Tserial_resource_win32::~Tserial_resource_win32() {
    // No worker may signal once the queue has been cleared of this part's events.
    port.close();
    event_remove_resource(this);
}

// Every win32_* event goes to the facade unchanged; the facade maps it to its public counterpart.
void Tserial_resource_win32::OnNotification(Tmy_event* event) {
    if (parent) {
        parent->OnNotification(event);
    }
}

unsigned Tserial_resource_win32::open(const char* port_path, const Tserial_settings& settings) {
    // The old worker ends first, so that it cannot touch the fresh flags.
    port.close();
    {
        // Writes still queued from the previous session are dropped so that they never reach the
        // new port. write_in_progress is cleared because no onDataSent will come for a write the
        // old worker started; left set, every later sendData would only queue.
        std::lock_guard<std::mutex> guard(write_lock);
        queued_writes.clear();
        write_in_progress = false;
    }
    received_length = 0;
    bytes_sent = 0;
    bytes_received = 0;
    Tport_list ports;
    const std::string device = ports.resolve(port_path);
    // A path that resolves to nothing is passed as null, and its failure reason then comes from
    // absenceReason instead of the port.
    const unsigned result = port.open(device.empty() ? nullptr : device.c_str(), settings);
    if (result == 0) {
        open_failure.clear();
        requestRead();
    } else {
        open_failure = device.empty() ? ports.absenceReason(port_path) : port.openFailure();
    }
    return result;
}

void Tserial_resource_win32::close() {
    port.close();
}

// Returns true when refused and false when accepted, whether started now or queued. Size refusals
// are logged only when log_rejections is set; null data or a closed port are refused silently, and
// a full queue is always logged.
bool Tserial_resource_win32::sendData(const void* data, int length, bool log_rejections) {
    if (length > SERIAL_MAX_SIZE) {
        if (log_rejections) {
            log_printf("Tserial_resource::sendData rejected : size>SERIAL_MAX_SIZE");
        }
        return true;
    }
    if (length < 1) {
        if (log_rejections) {
            log_printf("Tserial_resource::sendData rejected : size<1");
        }
        return true;
    }
    if (!data || !port.isRunning()) {
        return true;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::lock_guard<std::mutex> guard(write_lock);
    // The check and the queue are under write_lock, so onDataSent on the worker cannot finish a
    // write between them. The bytes are copied because the caller may reuse its buffer. With 64
    // writes waiting, the next send is refused.
    if (write_in_progress) {
        if (queued_writes.size() >= static_cast<std::size_t>(SERIAL_MAX_QUEUED_WRITES)) {
            log_printf("ERROR : serial port : %d bytes not sent, %d writes already wait for the port", length,
                       SERIAL_MAX_QUEUED_WRITES);
            return true;
        }
        queued_writes.emplace_back(bytes, bytes + length);
        return false;
    }
    write_in_progress = true;
    startWrite(bytes, length);
    return false;
}

// Copies into send_buffer because the port writes from it after this returns. length is at most
// SERIAL_MAX_SIZE, since every caller's data passed sendData's size check. Both callers hold
// write_lock.
void Tserial_resource_win32::startWrite(const unsigned char* data, int length) {
    std::memcpy(send_buffer, data, static_cast<std::size_t>(length));
    send_length = length;
    if (debug_io) {
        log_hex_dump_labelled("serial TX ", send_buffer, static_cast<unsigned>(length), dump_bytes_per_line);
    }
    port.requestWrite(send_buffer, static_cast<unsigned>(send_length));
}

// received_length returns to 0, so getRxLength reports nothing until the next chunk arrives.
void Tserial_resource_win32::dataHasBeenRead() {
    received_length = 0;
    requestRead();
}

void Tserial_resource_win32::setBaudrate(int baud) {
    if (port.isRunning() && !port.setBaudrate(baud)) {
        log_printf("ERROR : serial port : baud rate %d refused", baud);
    }
}

void Tserial_resource_win32::setRxChunkSize(int n) {
    // For example, 0 becomes 1 and 1000 becomes 256. The new size applies from the next
    // requestRead.
    read_chunk_size = std::clamp(n, 1, SERIAL_MAX_SIZE);
}

void Tserial_resource_win32::requestRead() {
    port.requestRead(receive_buffer, static_cast<unsigned>(read_chunk_size.load()));
}

void Tserial_resource_win32::onConnected() {
    win32_CONNECTED.signal();
    ++connections;
}

// The length is stored before the signal so that the GUI handler of DATA_ARRIVAL finds it.
void Tserial_resource_win32::onDataArrived(unsigned length) {
    received_length = static_cast<int>(length);
    if (debug_io) {
        log_hex_dump_labelled("serial RX ", receive_buffer, length, dump_bytes_per_line);
    }
    win32_DATA_ARRIVAL.signal();
    // Counted once the chunk's event is queued: whoever sees the count finds the event.
    bytes_received += length;
}

void Tserial_resource_win32::onDataSent() {
    {
        std::lock_guard<std::mutex> guard(write_lock);
        // Counts the write that just finished. A queued write is started from the front before it
        // is popped; this works because startWrite copies it into send_buffer first.
        bytes_sent += static_cast<unsigned long>(send_length);
        if (queued_writes.empty()) {
            write_in_progress = false;
        } else {
            startWrite(queued_writes.front().data(), static_cast<int>(queued_writes.front().size()));
            queued_writes.pop_front();
        }
    }
    // The signal is raised after write_lock is released.
    win32_DATA_SENT.signal();
}

void Tserial_resource_win32::onLineEvents(const Tserial_line_events& events) {
    for (const Tline_report& report : line_reports) {
        if (events.*report.flag) {
            log_printf("%s", report.text);
        }
    }
    if (events.ring_on) {
        win32_RING.signal();
    }
    // A carrier change becomes CD_ON or CD_OFF according to carrier_on.
    if (events.carrier_changed) {
        (events.carrier_on ? win32_CD_ON : win32_CD_OFF).signal();
    }
}

void Tserial_resource_win32::onDisconnected() {
    win32_DISCONNECTED.signal();
    ++disconnections;
}

// With nothrow, win32 is null when the allocation fails, and every method below checks it.
Tserial_resource::Tserial_resource() : win32(new (std::nothrow) Tserial_resource_win32(this)) {
    CANCEL.init("CANCEL", this);
    SUCCESS.init("SUCCESS", this);
    CANCELLED.init("CANCELLED", this);
    DATA_ARRIVAL.init("DATA_ARRIVAL", this);
    DATA_SENT.init("DATA_SENT", this);
    CONNECTED.init("CONNECTED", this);
    DISCONNECTED.init("DISCONNECTED", this);
    ERROR.init("ERROR", this);
    RING.init("RING", this);
    CD_ON.init("CD_ON", this);
    CD_OFF.init("CD_OFF", this);
}

Tserial_resource::~Tserial_resource() {
    // The worker is stopped before win32 is deleted, and this object's own events are removed
    // last.
    close();
    delete win32;
    event_remove_resource(this);
}

unsigned Tserial_resource::open(const char* port_path, int baud, int parity, int data_bits,
                                bool monitor_lines, int flow, int stop_bits) {
    unsigned result = 0;
    if (!win32) {
        // The failure bits combine: a missing platform part together with a null path returns
        // 0x03.
        result |= SERIAL_OPEN_NO_PLATFORM_PART;
    }
    if (!port_path) {
        result |= SERIAL_OPEN_NULL_PATH;
    }
    if (result != 0) {
        return result;
    }
    Tserial_settings settings;
    settings.baud = baud;
    settings.parity = parity;
    settings.data_bits = data_bits;
    settings.stop_bits = stop_bits;
    settings.flow = flow;
    settings.monitor_lines = monitor_lines;
    return win32->open(port_path, settings);
}

void Tserial_resource::close() {
    if (win32) {
        win32->close();
    }
}

bool Tserial_resource::is_open() const {
    return win32 && win32->isRunning();
}

std::string Tserial_resource::openFailure() const {
    return win32 ? win32->openFailure() : "the port has no platform part";
}

std::string Tserial_resource::endReason() const {
    return win32 ? win32->endReason() : std::string();
}

bool Tserial_resource::sendData(const void* data, int length) {
    // With no platform part, the send counts as refused.
    return !win32 || win32->sendData(data, length, (options & SERIAL_OPTION_LOG_REJECTIONS) != 0);
}

int Tserial_resource::getRxLength() const {
    return win32 ? win32->received_length.load() : 0;
}

const char* Tserial_resource::getRxData() const {
    // The buffer holds getRxLength valid bytes until dataHasBeenRead starts the next read.
    return win32 ? reinterpret_cast<const char*>(win32->receive_buffer) : nullptr;
}

void Tserial_resource::dataHasBeenRead() {
    if (win32) {
        win32->dataHasBeenRead();
    }
}

void Tserial_resource::setBaudrate(int baud) {
    if (win32) {
        win32->setBaudrate(baud);
    }
}

void Tserial_resource::setRxChunkSize(int n) {
    if (win32) {
        win32->setRxChunkSize(n);
    }
}

void Tserial_resource::setDebugIO(int on) {
    if (win32) {
        win32->debug_io = on;
    }
}

void Tserial_resource::OnNotification(Tmy_event* event) {
    // Nothing is passed on without an owner. An event that is not one of the seven win32_* events
    // is dropped.
    if (!owner || !win32 || !event) {
        return;
    }
    const std::pair<const Tmy_event*, Tmy_event*> routes[] = {
        {&win32->win32_CONNECTED, &CONNECTED},     {&win32->win32_DISCONNECTED, &DISCONNECTED},
        {&win32->win32_DATA_ARRIVAL, &DATA_ARRIVAL}, {&win32->win32_DATA_SENT, &DATA_SENT},
        {&win32->win32_RING, &RING},               {&win32->win32_CD_ON, &CD_ON},
        {&win32->win32_CD_OFF, &CD_OFF},
    };
    for (const auto& route : routes) {
        if (route.first == event) {
            owner->OnNotification(route.second);
            return;
        }
    }
}
