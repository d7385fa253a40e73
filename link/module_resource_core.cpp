/*
 * Forms the protocol layer between the serial link and the logger operations. The constructor
 * builds the download manager and the GTP and REDP sockets, names them and points both sockets at
 * the logger address. Outgoing frames go through process_tx into tx and then to mlp_io. Incoming
 * frames arrive as the link's MLP_MSG_ARRIVAL event in OnNotification; mlpOnRx copies each into
 * rx, checks its length, checksum and form, and routeRx dispatches it by its port byte. Derived
 * classes receive PIPO and BASICIO frames, refused sends and run endings through the virtual
 * hooks, while VIEW_UPDATED and PENDING_ARRIVAL are passed on to the owner.
 */
#include "link/module_resource_core.h"

#include <cstdint>
#include <string_view>

#include "base/log.h"
#include "base/params.h"
#include "base/parse.h"
#include "base/regular_file.h"
#include "link/download_manager.h"
#include "link/mlp_io.h"
#include "link/module_view.h"
#include "link/mscp_ccp_socket.h"
#include "link/mscp_protocol.h"
#include "link/mscp_trace.h"
#include "link/sequence_report.h"

namespace {

// Longest BASICIO text output that is logged.
constexpr unsigned stringout_max = 127;
// A frame needs its header, a command byte and the checksum to be read at all.
constexpr unsigned shortest_frame = 6;

// Case-insensitive match of "true" only; "1", "yes" or any other text gives false.
bool is_true(const char* value)
{
    return text_compare_nocase(value, "true") == 0;
}

// Both sockets get the same local address and differ only by name and port; the remote address is
// set later by setDestination.
void setup_socket(Tmscp_ccpSocket& socket, const char* name, unsigned char port)
{
    socket.setParameter("name", name);
    socket.setLocalAddress(MSCP_LOCAL_ADDRESS);
    socket.setPort(port);
}

}  // namespace

// Members are built in their declaration order, so both sockets exist before the body runs and
// calls setDestination on them.
Tmodule_resource_core::Tmodule_resource_core()
    : download_manager(std::make_unique<Tdownload_manager>(this)),
      gtp_socket(std::make_unique<Tmscp_ccpSocket>(this)),
      redp_socket(std::make_unique<Tmscp_ccpSocket>(this))
{
    // This name is what getParameter("name") returns in the log lines below.
    Tsequence::setParameter("name", "core");
    MLP_MSG_SENT.init("MLP_MSG_SENT", this);
    VIEW_UPDATED.init("VIEW_UPDATED", this);
    PENDING_ARRIVAL.init("PENDING_ARRIVAL", this);

    // Only the GTP socket gets a retry count and a late-wait time; the REDP socket keeps its own
    // defaults.
    setup_socket(*gtp_socket, "module_resource->gtp_socket", MSCP_PORT_GTP);
    gtp_socket->setRetryCount(5);
    gtp_socket->setWaitLateTime(600);
    setup_socket(*redp_socket, "module_resource->redp_socket", MSCP_PORT_REDP);
    download_manager->setParameter("name", "download manager");
    download_manager->setOwner(this);
    // Must run after both sockets exist, since it sets their remote address; it replaces the
    // default destination of 1.
    setDestination(MSCP_LOGGER_ADDRESS);
}

// Both files are closed here; the sockets and the download manager go with their unique_ptr
// members.
Tmodule_resource_core::~Tmodule_resource_core()
{
    closeResultFile();
    closeDownloadTmpFile();
}

// Nulling the pointer lets this be called again, as the destructor does, without a second fclose.
void Tmodule_resource_core::closeResultFile()
{
    if (result_file)
        std::fclose(result_file);
    result_file = nullptr;
}

// Keeps destination and the sockets' remote address the same; changing destination directly would
// leave the sockets on the old address.
void Tmodule_resource_core::setDestination(uint8_t address)
{
    destination = address;
    gtp_socket->setRemoteAddress(address);
    redp_socket->setRemoteAddress(address);
}

// The flag is stored as 0 or 1 in a byte field.
void Tmodule_resource_core::setDownloadRange(uint32_t start, uint32_t size, bool incremental)
{
    download_start = start;
    download_size = size;
    download_incremental = incremental ? 1 : 0;
}

// Keys are matched without case; a null key or value is ignored. Numbers go through
// param_take_number with the given range, and keys not listed here fall to Tsequence.
void Tmodule_resource_core::setParameter(const char* key, const char* value)
{
    if (!key || !value)
        return;
    if (text_compare_nocase(key, "timestamp") == 0) {
        param_take_number(&timestamp, key, value, 0, UINT32_MAX);
    } else if (text_compare_nocase(key, "station_id") == 0) {
        param_take_number(&station_id, key, value, 0, UINT32_MAX);
    } else if (text_compare_nocase(key, "download_start") == 0) {
        // The exact text "-1" sets the start to 0 rather than being parsed.
        if (std::string_view(value) == "-1")
            download_start = 0;
        else
            param_take_number(&download_start, key, value, 0, UINT32_MAX);
    } else if (text_compare_nocase(key, "log_path") == 0) {
        log_path.assign(value);
    } else if (text_compare_nocase(key, "download_size") == 0) {
        param_take_number(&download_size, key, value, 0, UINT32_MAX);
    } else if (text_compare_nocase(key, "download_incremental") == 0) {
        download_incremental = is_true(value);
    } else if (text_compare_nocase(key, "dump_downloaded_file") == 0) {
        dump_downloaded_file = is_true(value);
    } else if (text_compare_nocase(key, "download_protocol") == 0) {
        download_protocol.assign(value);
    } else if (text_compare_nocase(key, "retry_timer") == 0) {
        // The sockets keep their timers in one byte.
        if (!param_take_number(&retry_timer, key, value, 0, UINT8_MAX))
            return;
        // The same value is given to both sockets; a failed parse returns above and leaves them
        // unchanged.
        gtp_socket->setRetryTimer(static_cast<unsigned char>(retry_timer));
        redp_socket->setRetryTimer(static_cast<unsigned char>(retry_timer));
    } else if (text_compare_nocase(key, "init_timer") == 0) {
        if (!param_take_number(&init_timer, key, value, 0, UINT8_MAX))
            return;
        gtp_socket->setReadyTime(static_cast<unsigned char>(init_timer));
        redp_socket->setReadyTime(static_cast<unsigned char>(init_timer));
    } else if (text_compare_nocase(key, "destination") == 0) {
        // The destination changes only when the value parses within 0 to 255.
        uint8_t number = 0;
        if (param_take_number(&number, key, value, 0, UINT8_MAX))
            setDestination(number);
    } else {
        Tsequence::setParameter(key, value);
    }
}

// A null key gives an empty string. The station_id text lives in station_id_text, so the pointer
// returned for it holds only until the next such call.
const char* Tmodule_resource_core::getParameter(const char* key)
{
    if (!key)
        return "";
    if (text_compare_nocase(key, "download_file_name") == 0)
        return download_file_name;
    if (text_compare_nocase(key, "download_tmp_file_name") == 0)
        return download_tmp_file_name;
    if (text_compare_nocase(key, "station_id") == 0) {
        station_id_text.printf("%u", station_id);
        return station_id_text.c_str();
    }
    return Tsequence::getParameter(key);
}

// Returns 1 for a null message and 0 for an empty one, which is not sent. Otherwise the frame is
// copied into tx and handed to mlp_io; with no mlp_io set, 0 is returned after the copy.
unsigned char Tmodule_resource_core::process_tx(const Tmlp_message* msg)
{
    if (!msg)
        return 1;
    if (msg->length == 0)
        return 0;
    if (trace & TRACE_PROTOCOL) {
        log_printf("#<mlpTx ----------");
        log_hex_dump_labelled("#<mlpTx", msg->bytes, msg->length, dump_bytes_per_line);
        mscp_trace_message(msg);
        // Every message is handed over: the serial resource queues a write
        // asked for while another is going out.
        log_printf("process_tx tx_busy=%d mlp_io=%d", 0, mlp_io ? 1 : 0);
    }
    // The copy is bounded by the message capacity, so tx stays valid after the caller's message
    // goes away.
    tx.copy(msg, Tmlp_message::capacity);
    if (trace & TRACE_PROTOCOL)
        log_printf("error = mlp_io.sendMessage(msg);  ** default ** ");
    // A nonzero result from sendMessage means the link refused the frame; onFrameRefused lets the
    // derived class react.
    if (mlp_io && mlp_io->sendMessage(&tx)) {
        log_printf("ERROR : %s : the link did not take a frame of %u bytes for the logger", getParameter("name"),
                   static_cast<unsigned>(tx.length));
        onFrameRefused();
        return 1;
    }
    return 0;
}

void Tmodule_resource_core::releaseRx()
{
    if (mlp_io)
        mlp_io->releaseRxMessage();
}

// Checks run in order: a frame shorter than shortest_frame is rejected before its checksum is
// read, then the checksum, then the form. Any failure returns false without routing. Once all
// checks pass, true is returned whatever port the frame names.
bool Tmodule_resource_core::mlpOnRx(const Tmlp_message* frame)
{
    if (!frame)
        return false;
    if (trace & TRACE_PROTOCOL) {
        log_printf("#>mlpOnRx ----------");
        log_hex_dump(frame->bytes, frame->length, dump_bytes_per_line);
        mscp_trace_message(frame);
    }
    // Receivers work on this copy; OnNotification releases the link's buffer right after this
    // call.
    rx.copy(frame, Tmlp_message::capacity);
    if (rx.length < shortest_frame) {
        if (trace & TRACE_PROTOCOL)
            log_printf("ERROR : %s : check sum (B)", getParameter("name"));
        return false;
    }
    // Line noise is dropped quietly; the waiting exchange repeats or times out.
    if (rx.check() != 0) {
        if (trace & TRACE_PROTOCOL)
            log_printf("ERROR : %s : check sum (A)", getParameter("name"));
        return false;
    }
    if (!rx.wellFormed()) {
        if (trace & TRACE_PROTOCOL)
            log_printf("ERROR : size error ");
        return false;
    }
    routeRx();
    // Changes made to module_view while routing are reported once, after the frame has been
    // handled.
    if (module_view.takeChanged())
        VIEW_UPDATED.signal();
    return true;
}

// PIPO and BASICIO frames go to the virtual hooks; BTP, GTP and REDP frames are announced to their
// receiver as MLP_MSG_ARRIVAL. Frames for any other port are dropped.
void Tmodule_resource_core::routeRx()
{
    switch (rx.bytes[MSCP_PORT]) {
    case MSCP_PORT_PIPO:
        OnPipoMessage(&rx);
        break;
    case MSCP_PORT_BASICIO:
        OnBasicioMessage(&rx);
        break;
    case MSCP_PORT_BTP:
        download_manager->OnNotification(&MLP_MSG_ARRIVAL);
        break;
    case MSCP_PORT_GTP:
        gtp_socket->OnNotification(&MLP_MSG_ARRIVAL);
        break;
    case MSCP_PORT_REDP:
        redp_socket->OnNotification(&MLP_MSG_ARRIVAL);
        break;
    default:
        break;
    }
}

// VIEW_UPDATED and PENDING_ARRIVAL are passed to the owner, and a frame arriving on the link is
// handled and then released. The base sequence sees every event afterwards, including those two.
void Tmodule_resource_core::OnNotification(Tmy_event* event)
{
    if (!event)
        return;
    if (trace & TRACE_NOTIFICATION)
        log_printf("%s : OnNotification(FROM:\"%s\", EVENT:\"%s\") @ STATE=%d", getParameter("name"),
                   event->getResourceName(), event->getName(), state);
    if ((event == &VIEW_UPDATED || event == &PENDING_ARRIVAL) && owner)
        owner->OnNotification(event);
    if (mlp_io && event == &mlp_io->MLP_MSG_ARRIVAL) {
        mlpOnRx(mlp_io->getRxMessage());
        // Released only after mlpOnRx has copied the frame into rx.
        mlp_io->releaseRxMessage();
    }
    Tsequence::OnNotification(event);
}

void Tmodule_resource_core::On_1Hz()
{
    gtp_socket->On_1Hz();
    redp_socket->On_1Hz();
}

// The message depends on whether the socket timed out in its init phase (no logger at all) or
// later (the logger stopped answering). It is sent through reportEnd under "no answer".
void Tmodule_resource_core::reportNoAnswer(const Tmscp_ccpSocket& socket)
{
    // A closed port has said why already; its frames never went out.
    if (!mlp_io || !mlp_io->com.link_open || !mlp_io->isPortOpen())
        return;
    Tmlp_com_win32& link = mlp_io->com;
    Tmy_string line;
    if (socket.timedOutInInit())
        line.printf("no logger answered on %s: nothing came back within %u s of the wake-up (sent %u times)",
                    link.portName(), socket.waitedTicks(), socket.sends());
    else
        line.printf("the logger on %s stopped answering: nothing came back within %u s (sent %u times)",
                    link.portName(), socket.waitedTicks(), socket.sends());
    link.reportEnd("no answer", line.c_str());
}

void Tmodule_resource_core::OnPipoMessage(Tmlp_message*) {}

// Only BASICIO frames with the '@' command are logged. For example, a 20-byte frame gives 20 - 6 =
// 14 text characters, capped at stringout_max.
void Tmodule_resource_core::OnBasicioMessage(Tmlp_message* msg)
{
    if (!msg || msg->length < shortest_frame || msg->bytes[MSCP_COMMAND] != '@')
        return;
    // The text runs from after the command byte to before the checksum.
    unsigned count = msg->length - shortest_frame;
    if (count > stringout_max)
        count = stringout_max;
    // One byte more than the cap holds the terminator.
    char text[stringout_max + 1];
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char c = msg->bytes[MSCP_COMMAND + 1 + i];
        // Bytes outside printable ASCII are shown as '.', so the log line stays one line of text.
        text[i] = (c >= 32 && c <= 126) ? static_cast<char>(c) : '.';
    }
    text[count] = '\0';
    log_printf("INFO  : BASICIO stringout=\"%s\"", text);
}

void Tmodule_resource_core::finish(uint8_t kind)
{
    sequence_terminate(this, static_cast<Ttermination>(kind));
}

// Any open handle is closed first, so a second open does not leave the first file open.
void Tmodule_resource_core::openDownloadTmpFile()
{
    closeDownloadTmpFile();
    download_tmp_file = open_regular_file_for_writing(download_tmp_file_name, Twrite_mode::replace, nullptr);
}

void Tmodule_resource_core::closeDownloadTmpFile()
{
    if (download_tmp_file)
        std::fclose(download_tmp_file);
    download_tmp_file = nullptr;
}
