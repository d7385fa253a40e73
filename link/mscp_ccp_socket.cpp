/*
 * Runs both sides of one CCP socket. sendRequest stamps and stores a request, then sends it at
 * once from READY, or from CLOSED first sends an INIT whose answer releases it. On_1Hz resends the
 * waiting frame until its retries run out and ACK_TIMEOUT is reported. The core's MLP_MSG_ARRIVAL
 * reaches OnNotification, which routes each well-formed frame by command code to OnReqRx (requests
 * from the logger) or OnAnsRx (answers). Answers carrying the current seq drive the state machine
 * in takeAnswer, which gathers multi-part answers into parts and switches to a long wait after
 * PENDING. The owner calls answerDone after ANSWER_ARRIVAL, and the socket stays READY until
 * ready_timer runs out.
 */
#include "link/mscp_ccp_socket.h"

#include <cstring>

#include "base/log.h"
#include "link/protocol_core.h"

namespace {


// The request's n data bytes follow command and sequence number; header,
// command, sequence number and checksum make 7 bytes besides them.
constexpr unsigned request_overhead = 7;
// Answers numbered this many exchanges back are taken for copies of theirs.
constexpr unsigned recent_exchanges = 8;

}  // namespace

// The four events are named and bound to this socket before the core is made its owner.
Tmscp_ccpSocket::Tmscp_ccpSocket(Tprotocol_core* owning_core) : core(owning_core)
{
    ACK_TIMEOUT.init("ACK_TIMEOUT", this);
    ANSWER_ARRIVAL.init("ANSWER_ARRIVAL", this);
    REQUEST_ARRIVAL.init("REQUEST_ARRIVAL", this);
    PENDING_ARRIVAL.init("PENDING_ARRIVAL", this);
    setOwner(owning_core);
}

const char* Tmscp_ccpSocket::stateName() const
{
    static const char* const names[] = {"CLOSED       ", "WAIT_INIT_ACK", "WAIT_REQ_ACK ",
                                        "READY        ", "BUSY         ", "REQUEST_MODE_WAIT_LATE"};
    // A state value beyond the six names logs as "?" instead of reading past the table.
    return state < sizeof names / sizeof names[0] ? names[state] : "?";
}

// A new port drops any synchronisation, so the next request on it starts with an INIT.
void Tmscp_ccpSocket::setPort(unsigned char number)
{
    port = number;
    reset();
}

void Tmscp_ccpSocket::setRemoteAddress(unsigned char address)
{
    // A fixed address ends learning the remote from an incoming INIT, and the socket falls back to
    // CLOSED.
    remote = address;
    learn_remote = 0;
    reset();
}

void Tmscp_ccpSocket::restartRetries()
{
    // Gives a step its retry budget: a resend after retry_timer quiet ticks, at most retry_count
    // times. step_sends starts at 1 to count the first send.
    req_ret_tim = retry_timer;
    req_ret_cnt = retry_count;
    waited_ticks = 0;
    step_sends = 1;
}

bool Tmscp_ccpSocket::sendRequest(Tmlp_message* msg, unsigned char n)
{
    // Cleared before any check, so a refused request still leaves no parts from the last exchange.
    parts_total = 0;
    if (!msg)
        return true;
    // Only CLOSED or READY takes a new request. While a step waits or an answer is BUSY, the call
    // returns true and changes nothing.
    if (state != CLOSED && state != READY) {
        if (trace & TRACE_REQUEST)
            log_printf("ERROR : Tmscp_ccpSocket::sendRequest Rejected (%d)", state);
        return true;
    }
    if (n + request_overhead > Tmlp_message::max_payload + MSCP_FRAME_OVERHEAD) {
        log_printf("ERROR : %s : request of %d data bytes does not fit a frame", getParameter("name"), n);
        return true;
    }
    // Late-answer and other-sequence state of the previous exchange must not carry over into this
    // one.
    late_ack = 0;
    wait_late_timer = 0;
    other_sequence_seen = 0;
    msg->bytes[MSCP_DESTINATION] = remote;
    msg->bytes[MSCP_SOURCE] = local;
    // The payload length counts the command and the sequence number with the data, e.g. 10 data
    // bytes give 12.
    msg->bytes[MSCP_PAYLOAD_LENGTH] = static_cast<unsigned char>(n + 2);
    msg->bytes[MSCP_PORT] = port;
    msg->bytes[MSCP_SEQUENCE] = seq;
    msg->seal();
    // request keeps the frame as sent for getRequest. waiting is the copy that retransmissions use
    // and that sendWaiting restamps.
    request.copy(msg, Tmlp_message::capacity);
    waiting.copy(msg, Tmlp_message::capacity);
    restartRetries();
    if (trace & TRACE_REQUEST) {
        log_printf("[%s@%s] sendRequest(%d)", getParameter("name"), stateName(), n);
        log_hex_dump(msg->bytes, msg->length, dump_bytes_per_line);
    }
    // From CLOSED the INIT goes out first, and init_then_request makes its answer send the
    // request.
    if (state == READY) {
        state = WAIT_REQ_ACK;
        sendWaiting();
    } else {
        state = WAIT_INIT_ACK;
        init_then_request = 1;
        sendInit();
    }
    return false;
}

void Tmscp_ccpSocket::answerDone()
{
    // Only a BUSY socket becomes READY. ready_timer then keeps the sequence usable for ready_time
    // ticks before On_1Hz closes it.
    if (state != BUSY)
        return;
    state = READY;
    ready_timer = ready_time;
}

void Tmscp_ccpSocket::cancel()
{
    // Unlike reset, this also stops retries and drops an INIT that was to be followed by the
    // request.
    state = CLOSED;
    ready_timer = 0;
    req_ret_tim = 0;
    req_ret_cnt = 0;
    init_then_request = 0;
    late_ack = 0;
    wait_late_timer = 0;
}

bool Tmscp_ccpSocket::logOtherSequence() const
{
    if (!other_sequence_seen)
        return false;
    log_printf("ERROR : no answer to the request: answers came with sequence %u, the request was %u",
               static_cast<unsigned>(other_sequence), static_cast<unsigned>(seq));
    return true;
}

void Tmscp_ccpSocket::reset()
{
    state = CLOSED;
    ready_timer = 0;
    late_ack = 0;
    wait_late_timer = 0;
}

// Payload length 2 holds only code and sequence number. Every INIT, NEXT and late ack is built
// this way, as is the answer to an incoming INIT.
void Tmscp_ccpSocket::buildOwn(Tmlp_message* m, unsigned char code, unsigned char number) const
{
    m->bytes[MSCP_DESTINATION] = remote;
    m->bytes[MSCP_SOURCE] = local;
    m->bytes[MSCP_PAYLOAD_LENGTH] = 2;
    m->bytes[MSCP_PORT] = port;
    m->bytes[MSCP_COMMAND] = code;
    m->bytes[MSCP_SEQUENCE] = number;
    m->seal();
}

void Tmscp_ccpSocket::transmit(const char* step, const Tmlp_message& m)
{
    if (trace & TRACE_STEPS) {
        log_printf("%s", step);
        log_hex_dump(m.bytes, m.length, dump_bytes_per_line);
    }
    if (trace & TRACE_DUMPS)
        log_hex_dump_labelled("SOCKET TX ", m.bytes, m.length, dump_bytes_per_line);
    // Without a core the frame is only traced, not sent.
    if (core)
        core->process_tx(&m);
}

void Tmscp_ccpSocket::sendWaiting()
{
    // seq advances when the INIT is answered, after the request was stamped, so the frame is
    // restamped with the current number on every send.
    waiting.bytes[MSCP_SEQUENCE] = seq;
    waiting.seal();
    transmit("--->Send waiting request", waiting);
}

void Tmscp_ccpSocket::sendInit()
{
    Tmlp_message init;
    buildOwn(&init, CCP_SEQ_INIT, seq);
    transmit("--->Send INIT", init);
}

void Tmscp_ccpSocket::sendNext()
{
    // Overwrites waiting, so resends on the tick repeat the NEXT, not the original request, which
    // stays in request.
    buildOwn(&waiting, CCP_NEXT, seq);
    restartRetries();
    transmit("--->Send next", waiting);
}

void Tmscp_ccpSocket::sendLateAck()
{
    Tmlp_message ack;
    // late_seq is used because seq already moved past the late answer.
    buildOwn(&ack, CCP_LATE_ACKNOWLEDGE, late_seq);
    transmit("--->Send late ack", ack);
}

void Tmscp_ccpSocket::collectPart(const Tmlp_message& f)
{
    // Data between the sequence number and the checksum.
    const unsigned count = f.length - own_message_length;
    // A part that would reach the capacity is left out whole and parts_total stays as it was.
    if (parts_total + count >= parts_capacity)
        return;
    std::memcpy(parts + parts_total, f.bytes + ccp_data, count);
    parts_total = static_cast<unsigned short>(parts_total + count);
}

Tmy_event* Tmscp_ccpSocket::takeAnswer(const Tmlp_message& f)
{
    const unsigned char code = f.bytes[MSCP_COMMAND];
    switch (state) {
    // Any answer code with the right number counts as the INIT's acknowledgement. seq advances to
    // the number the request will use.
    case WAIT_INIT_ACK:
        ++seq;
        if (init_then_request) {
            init_then_request = 0;
            restartRetries();
            state = WAIT_REQ_ACK;
            sendWaiting();
        } else {
            ready_timer = ready_time;
            state = READY;
        }
        return nullptr;
    case WAIT_REQ_ACK:
        // seq is not advanced: the late answer carries the number of the request.
        if (code == CCP_STATUS_PENDING) {
            state = REQUEST_MODE_WAIT_LATE;
            wait_late_timer = wait_late_time;
            return &PENDING_ARRIVAL;
        }
        if (code == CCP_PART_FIRST)
            parts_total = 0;
        collectPart(f);
        ++seq;
        // After a first or middle part the next one is fetched with NEXT. Any other code is the
        // last part or a single answer.
        if (code == CCP_PART_FIRST || code == CCP_PART) {
            sendNext();
            return nullptr;
        }
        state = BUSY;
        answer.copy(&f, Tmlp_message::capacity);
        return &ANSWER_ARRIVAL;
    case REQUEST_MODE_WAIT_LATE:
        // late_seq keeps the number before the increment, so OnAnsRx acknowledges this frame and
        // any repeat of it.
        if (code == CCP_STATUS_OK || code == CCP_STATUS_FAIL) {
            collectPart(f);
            late_ack = 1;
            late_seq = seq;
            ++seq;
            state = BUSY;
            answer.copy(&f, Tmlp_message::capacity);
            return &ANSWER_ARRIVAL;
        }
        if (code == CCP_PART_FIRST || code == CCP_PART) {
            if (code == CCP_PART_FIRST)
                parts_total = 0;
            collectPart(f);
            sendNext();
            ++seq;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

void Tmscp_ccpSocket::OnAnsRx(const Tmlp_message& f)
{
    if (trace & (TRACE_REQUEST | TRACE_STEPS)) {
        log_printf("%s [%s] OnAnsRx", getParameter("name"), stateName());
        log_hex_dump(f.bytes, f.length, dump_bytes_per_line);
    }
    // Answers from another address, or too short to hold code, sequence number and checksum, are
    // ignored.
    if (f.bytes[MSCP_SOURCE] != remote || f.length < own_message_length)
        return;
    const unsigned char number = f.bytes[MSCP_SEQUENCE];
    Tmy_event* report = number == seq ? takeAnswer(f) : nullptr;
    // An answer of another exchange while one is awaited: should the wait
    // end without its own, the end says that answers came. A copy of an
    // answer of the exchanges just before (sent again for a copy of their
    // request, or a late answer repeated) is no such answer.
    const bool awaiting = state == WAIT_INIT_ACK || state == WAIT_REQ_ACK || state == REQUEST_MODE_WAIT_LATE;
    // The unsigned char difference handles wrap-around. With seq 3, number 254 gives 5 and counts
    // as a copy. Number 4 gives 255 and does not.
    const bool earlier_copy = static_cast<unsigned char>(seq - number) <= recent_exchanges;
    if (number != seq && awaiting && !earlier_copy) {
        other_sequence_seen = 1;
        other_sequence = number;
    }
    // The late answer is acknowledged before the core hears of it, so that
    // whatever the core starts in its handling cannot clear the pending ack.
    if (late_ack && number == late_seq)
        sendLateAck();
    if (report && core)
        core->OnNotification(report);
}

void Tmscp_ccpSocket::OnReqRx(const Tmlp_message& f)
{
    if (trace & (TRACE_REQUEST | TRACE_STEPS)) {
        log_printf("%s [%s] OnReqRx", getParameter("name"), stateName());
        log_hex_dump(f.bytes, f.length, dump_bytes_per_line);
    }
    if (f.length < own_message_length)
        return;
    const unsigned char source = f.bytes[MSCP_SOURCE];
    const unsigned char number = f.bytes[MSCP_SEQUENCE];
    if (f.bytes[MSCP_COMMAND] == CCP_SEQ_INIT) {
        // An INIT is accepted from any address while learning the remote, otherwise only from the
        // remote.
        if (!learn_remote && source != remote)
            return;
        if (learn_remote)
            remote = source;
        rx_state = 1;
        rx_seq = number;
        // The OK answer is kept in rx_answer so a repeated request with the same number gets the
        // same bytes.
        buildOwn(&rx_answer, CCP_STATUS_OK, rx_seq);
        transmit("--->Seq INIT", rx_answer);
        return;
    }
    if (source != remote || rx_state != 1)
        return;
    // A request with the next number, 255 wrapping to 0, is new. Any other number is ignored.
    if (number == rx_seq) {
        transmit("--->retransmit answer", rx_answer);
    } else if (number == static_cast<unsigned char>(rx_seq + 1)) {
        rx_seq = number;
        rx_request.copy(&f, Tmlp_message::capacity);
        if (core)
            core->OnNotification(&REQUEST_ARRIVAL);
    }
}

void Tmscp_ccpSocket::On_1Hz()
{
    if (state != CLOSED && (trace & TRACE_TICK))
        log_printf("%s [%s] On_1Hz req_ret_tim=%d, req_ret_cnt=%d, request_init_timer = %d",
                   getParameter("name"), stateName(), req_ret_tim, req_ret_cnt, ready_timer);
    switch (state) {
    case WAIT_INIT_ACK:
    case WAIT_REQ_ACK:
        // With retry_timer 2 and retry_count 4: the request is resent at ticks 3, 6, 9 and 12, and
        // ACK_TIMEOUT comes at tick 15 with waitedTicks 15 and sends 5.
        ++waited_ticks;
        if (req_ret_tim > 0) {
            --req_ret_tim;
            return;
        }
        req_ret_tim = retry_timer;
        if (req_ret_cnt > 0) {
            if (trace & TRACE_RETRANSMIT)
                log_printf("Re-Transmit");
            --req_ret_cnt;
            ++step_sends;
            if (state == WAIT_INIT_ACK)
                sendInit();
            else
                sendWaiting();
            return;
        }
        // Records whether the step that ran out was the INIT, meaning no answer at all came.
        timed_out_in_init = state == WAIT_INIT_ACK;
        state = CLOSED;
        if (core)
            core->OnNotification(&ACK_TIMEOUT);
        return;
    case READY:
        // When READY runs out the sequence is given up, and the next request starts with an INIT.
        if (ready_timer > 0) {
            --ready_timer;
            return;
        }
        state = CLOSED;
        ready_timer = 0;
        late_ack = 0;
        return;
    case REQUEST_MODE_WAIT_LATE:
        // A wait of 0 ends at the next tick instead of never.
        if (wait_late_timer > 0)
            --wait_late_timer;
        if (wait_late_timer <= 0) {
            state = CLOSED;
            late_ack = 0;
            if (core)
                core->OnNotification(&ACK_TIMEOUT);
        }
        return;
    default:
        return;
    }
}

void Tmscp_ccpSocket::OnNotification(Tmy_event* event)
{
    // Only the core's frame-arrival event is handled here.
    if (!core || event != &core->MLP_MSG_ARRIVAL)
        return;
    const Tmlp_message* f = core->getRx();
    if (f) {
        if (trace & TRACE_DUMPS)
            log_hex_dump_labelled("SOCKET RX ", f->bytes, f->length, dump_bytes_per_line);
        if (!f->wellFormed())
            log_printf("ERROR : %s : frame ignored, its length or checksum is wrong", getParameter("name"));
        else if (f->bytes[MSCP_COMMAND] < CCP_FIRST_ANSWER_CODE)
            OnReqRx(*f);
        else
            OnAnsRx(*f);
    }
    // The rx buffer is released whether or not a frame was taken.
    core->releaseRx();
}
