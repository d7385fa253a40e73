/*
 * Opens a COM port through the serial resource and passes messages over it, either framed (mode
 * "mscp_wakeup") or as they are (mode "EOL"), rebuilding incoming messages one byte at a time.
 * OnNotification first hands serial events on to the owner. It then runs a small state machine:
 * IDLE takes a connect or disconnect request, OPENING opens the port and ends on CONNECTED, ERROR
 * or STOP, DISCONNECTING and CLOSING close it, and the end states report to the owner. The
 * receiver holds a single message; once it is complete, further bytes are dropped until
 * releaseRxMessage. reportEnd remembers the last cause, so a failure that repeats on the same port
 * is logged once.
 */
#include "link/mlp_com_win32.h"

#include "base/log.h"
#include "base/params.h"
#include "base/parse.h"
#include "link/mscp_framing.h"
#include "link/sequence_report.h"
#include "platform/port_list.h"

namespace {

// States of the connection sequence. The first three end states share their values with
// Tsequence's outcomes, and finish maps them onto termination kinds. END_DISCONNECTED is local to
// this class: it returns to IDLE without a termination.
enum : int {
    IDLE = 0,
    OPENING = 100,
    DISCONNECTING = 500,
    CLOSING = 900,
    END_CONNECTED = Tsequence::STATE_SUCCESS,
    END_CANCELLED = Tsequence::STATE_CANCELLED,
    END_ERROR = Tsequence::STATE_FAILED,
    END_DISCONNECTED = 1005,
};

// Bits of the sequence's trace word: TRACE_PORT logs port opening, TRACE_BYTES logs each byte and
// each send.
enum : unsigned { TRACE_PORT = 0x100, TRACE_BYTES = 0x200 };

// The request codes that Tmlp_io::request passes through unchanged.
enum : unsigned { REQUEST_CONNECT = 1, REQUEST_DISCONNECT = 2, REQUEST_DONE = 5 };


}  // namespace

// The default of 255 bytes can be changed through "max_message_size", which the base class caps at
// the message capacity.
Tmlp_com_win32::Tmlp_com_win32()
{
    max_message_size = 255;
    serial.setOwner(this);
    serial.setRxChunkSize(1);
    serial.setParameter("name", "mlp_com.serial");
}

// "baudrate" and "debug_IO" change nothing when the number does not parse. An unknown "mode" value
// leaves eol as it was. The "mode" key, and any key not matched here, also goes on to Tsequence.
void Tmlp_com_win32::setParameter(const char* key, const char* value)
{
    if (!key || !value)
        return;
    if (text_compare_nocase(key, "port") == 0) {
        text_copy_bounded(port, value, sizeof port);
    } else if (text_compare_nocase(key, "max_message_size") == 0) {
        Tmlp_communication_interface::setParameter(key, value);
    } else if (text_compare_nocase(key, "baudrate") == 0) {
        if (param_take_number(&baudrate, key, value, INT32_MIN, INT32_MAX))
            serial.setBaudrate(baudrate);
    } else if (text_compare_nocase(key, "debug_IO") == 0) {
        if (param_take_number(&debug_IO, key, value, INT32_MIN, INT32_MAX))
            serial.setDebugIO(debug_IO & DEBUG_SERIAL);
    } else {
        if (text_compare_nocase(key, "mode") == 0) {
            if (text_compare_nocase(value, "mscp_wakeup") == 0)
                eol = 0;
            else if (text_compare_nocase(value, "EOL") == 0)
                eol = 1;
        }
        Tsequence::setParameter(key, value);
    }
}

const char* Tmlp_com_win32::getParameter(const char* key)
{
    if (key && text_compare_nocase(key, "port") == 0)
        return port;
    return Tsequence::getParameter(key);
}

// Returns true when the request is refused: always while any state other than IDLE runs, and for
// an unknown code. Otherwise it only signals the event. The state machine takes START_CONNECT or
// START_DISCONNECT in IDLE. DONE makes OnNotification report CANCELLED to the owner.
bool Tmlp_com_win32::request(unsigned code)
{
    if (state != IDLE)
        return true;
    switch (code) {
    case REQUEST_CONNECT:
        START_CONNECT.signal();
        return false;
    case REQUEST_DISCONNECT:
        START_DISCONNECT.signal();
        return false;
    case REQUEST_DONE:
        DONE.signal();
        return false;
    default:
        return true;
    }
}

// Returns true on refusal. In EOL mode the bytes are copied unframed. mscp_frame_wakeup returns 0
// when the framed form does not fit tx. The final result is the serial resource's own refusal
// flag.
bool Tmlp_com_win32::sendMessage(const Tmlp_message* msg)
{
    if (!msg || msg->length == 0 || msg->length > Tmlp_message::capacity || link_open != 1)
        return true;
    unsigned count = msg->length;
    if (eol) {
        for (unsigned i = 0; i < count; ++i)
            tx[i] = msg->bytes[i];
    } else {
        count = mscp_frame_wakeup(msg->bytes, msg->length, tx, sizeof tx);
        if (count == 0) {
            log_printf("ERROR : %s : message of %d bytes too long to frame", getParameter("name"), msg->length);
            return true;
        }
    }
    if ((trace & TRACE_BYTES) || (debug_IO & DEBUG_MESSAGES))
        log_hex_dump_labelled("com Tx Msg", tx, count, dump_bytes_per_line);
    if (trace & TRACE_BYTES)
        log_printf("modem : sending serial.sendData");
    return serial.sendData(tx, static_cast<int>(count));
}

Tmlp_message* Tmlp_com_win32::getRxMessage()
{
    // Null while a message is still arriving or none has started.
    return rx_state == RX_COMPLETE ? &rx : nullptr;
}

void Tmlp_com_win32::releaseRxMessage()
{
    // The next received byte then starts a new message: OnComRX resets the length when it finds
    // RX_IDLE.
    rx_state = RX_IDLE;
}

bool Tmlp_com_win32::isPortOpen() const
{
    return serial.is_open();
}

// For example, with a limit of 255 the 256th byte is stored at index 0, and the frame's earlier
// bytes are lost.
void Tmlp_com_win32::store(unsigned char c)
{
    // A frame longer than the limit starts over; its checksum then fails.
    if (rx.length >= max_message_size)
        rx.length = 0;
    rx.bytes[rx.length++] = c;
}

// Only state changes here; the bytes stay in rx until the owner takes them with getRxMessage.
void Tmlp_com_win32::complete()
{
    rx_state = RX_COMPLETE;
    // Something answers on this line: a silence said before is over.
    reported_end.clear();
    if (debug_IO & DEBUG_MESSAGES)
        log_hex_dump_labelled("com RX Msg", rx.bytes, rx.length, dump_bytes_per_line);
    if (owner)
        owner->OnNotification(&MLP_MSG_ARRIVAL);
}

// In framed mode, MSCP_FRAME_START empties the buffer and opens a frame. MSCP_FRAME_END closes the
// frame and completes it only if it holds bytes. MSCP_ESCAPE makes the next byte stored XORed with
// MSCP_ESCAPE_XOR. Bytes outside a frame are dropped. In EOL mode every byte is kept, including
// the closing '\n'.
void Tmlp_com_win32::OnComRX(unsigned char c)
{
    if (trace & TRACE_BYTES)
        log_printf("OnComRX(0x%02X==%c)   [%d],%d", c, c, rx_state, rx.length);
    if (rx_state == RX_IDLE) {
        rx.length = 0;
        rx_state = RX_RECEIVING;
    }
    if (rx_state != RX_RECEIVING)
        return;  // a complete message waits: bytes are lost until it is released
    if (eol) {
        store(c);
        if (c == '\n')
            complete();
        return;
    }
    if (c == MSCP_FRAME_START) {
        rx.length = 0;
        esc_state = ESC_INSIDE;
        return;
    }
    if (c == MSCP_FRAME_END) {
        esc_state = ESC_OUTSIDE;
        if (rx.length != 0)
            complete();
        return;
    }
    if (esc_state == ESC_INSIDE) {
        if (c == MSCP_ESCAPE)
            esc_state = ESC_AFTER_ESCAPE;
        else
            store(c);
    } else if (esc_state == ESC_AFTER_ESCAPE) {
        store(static_cast<unsigned char>(c ^ MSCP_ESCAPE_XOR));
        esc_state = ESC_INSIDE;
    }
}

// Feeds every delivered byte to the receiver in order. The caller calls this only while link_open
// is 1.
void Tmlp_com_win32::OnRxData()
{
    const int count = serial.getRxLength();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(serial.getRxData());
    if (!data || count <= 0)
        return;
    if (trace & TRACE_BYTES) {
        log_printf("Tmlp_com_win32::OnRxData");
        log_hex_dump(data, static_cast<unsigned>(count), dump_bytes_per_line);
    }
    for (int i = 0; i < count; ++i)
        OnComRX(data[i]);
}

const char* Tmlp_com_win32::portName() const
{
    return port_list_display_name(port);
}

// The key joins the port's display name and the cause, so the same cause on another port is logged
// again. reported_end is cleared on CONNECTED and on each completed frame.
void Tmlp_com_win32::reportEnd(const std::string& cause, const std::string& line)
{
    const std::string key = std::string(portName()) + '\n' + cause;
    if (key == reported_end)
        return;
    reported_end = key;
    log_printf("ERROR : %s", line.c_str());
}

// A result of 0 from serial.open counts as success, and nothing more happens here. Any other
// result logs the failure once and signals ERROR, which ends OPENING in END_ERROR.
void Tmlp_com_win32::open()
{
    if (serial.open(port, baudrate, 0, 8, false, 0, 1) == 0)
        return;
    const std::string reason = serial.openFailure();
    reportEnd("open: " + reason, std::string(portName()) + " could not be opened: " + reason);
    ERROR.signal();
}

// Clearing link_open stops OnNotification from feeding any more received data to the receiver.
void Tmlp_com_win32::onPortLost()
{
    link_open = 0;
    const std::string reason = serial.endReason();
    reportEnd("lost: " + reason, std::string("the link to ") + portName() + " was lost: " + reason);
}

// When the port is already closed, the sequence signals DISCONNECTED itself, so CLOSING can still
// move on to end_state.
void Tmlp_com_win32::close()
{
    if (serial.is_open())
        serial.close();  // the serial resource reports DISCONNECTED
    else
        DISCONNECTED.signal();
}

// END_CONNECTED, END_CANCELLED and END_ERROR go through sequence_terminate. END_DISCONNECTED only
// returns to IDLE and tells the owner.
void Tmlp_com_win32::finish(int kind)
{
    if (kind != END_DISCONNECTED) {
        sequence_terminate(this, kind == END_CONNECTED ? TERMINATE_SUCCESS
                                 : kind == END_CANCELLED ? TERMINATE_CANCELLED
                                                         : TERMINATE_ERROR);
        return;
    }
    state = IDLE;
    if (trace & TRACE_TERMINATION)
        log_printf("ERROR : %s : terminated TERMINATE_DISCONNECTED", getParameter("name"));
    if (owner)
        owner->OnNotification(&DISCONNECTED);
}

// DATA_ARRIVAL is left out of the trace because it comes once per received chunk. Serial events
// reach the owner before the state machine runs. That is why a disconnection reports CANCELLED,
// through DONE, and DISCONNECTED before its end state.
void Tmlp_com_win32::OnNotification(Tmy_event* event)
{
    if (!event)
        return;
    if (event != &serial.DATA_ARRIVAL)
        sequence_trace_notification(this, event);

    if (event == &DONE) {
        if (owner)
            owner->OnNotification(&CANCELLED);
    } else if (event == &serial.DISCONNECTED) {
        // Closed by the device, not by a disconnection: said before the
        // owner clears its windows.
        if (state == IDLE && link_open == 1)
            onPortLost();
        if (owner)
            owner->OnNotification(&DISCONNECTED);
    } else if (event == &serial.DATA_SENT) {
        if (owner)
            owner->OnNotification(&MLP_MSG_SENT);
    } else if (event == &serial.DATA_ARRIVAL) {
        if (link_open == 1)
            OnRxData();
        serial.dataHasBeenRead();
    }

    beginEvent(event);
    do {
        switch (state) {
        case IDLE:
            // START_DISCONNECT sets end_state, so CLOSING ends in END_DISCONNECTED instead of a
            // termination.
            onEvent(&START_CONNECT, OPENING);
            if (onEvent(&START_DISCONNECT, DISCONNECTING))
                end_state = END_DISCONNECTED;
            break;
        case OPENING:
            if (consumed) {
                // The link counts as closed until CONNECTED, so no data is taken from a port that
                // is still opening.
                link_open = 0;
                open();
            }
            if (onEvent(&serial.CONNECTED, END_CONNECTED)) {
                link_open = 1;
                reported_end.clear();
                if (trace & TRACE_PORT)
                    log_printf("%s : try COM port \"%s\"@%d opened", getParameter("name"), port, baudrate);
            }
            if (onEvent(&ERROR, END_ERROR) && (trace & TRACE_PORT))
                log_printf("ERROR : %s : failed to open COM port \"%s\"@%d", getParameter("name"), port, baudrate);
            // STOP while opening goes through CLOSING, which closes the port before the sequence
            // ends as cancelled.
            if (onEvent(&STOP, CLOSING))
                end_state = END_CANCELLED;
            break;
        case DISCONNECTING:
            // DISCONNECTING signals DONE itself. The same DONE is reported to the owner as
            // CANCELLED and moves the sequence on to CLOSING.
            if (consumed) {
                link_open = 0;
                DONE.signal();
            }
            onEvent(&DONE, CLOSING);
            break;
        case CLOSING:
            if (consumed)
                close();
            // Either the sequence's own DISCONNECTED, when the port was already shut, or the
            // serial resource's DISCONNECTED ends closing in the end_state chosen earlier.
            onEvent(&DISCONNECTED, end_state);
            onEvent(&serial.DISCONNECTED, end_state);
            break;
        case END_CONNECTED:
        case END_CANCELLED:
        case END_ERROR:
        case END_DISCONNECTED:
            if (consumed)
                finish(state);
            break;
        default:
            break;
        }
    } while (advance());
    Tsequence::OnNotification(event);
}
