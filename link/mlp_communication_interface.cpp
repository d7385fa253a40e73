/*
 * The base of the message links: it names each link event after its member and limits
 * max_message_size to what one Tmlp_message holds.
 */
#include "link/mlp_communication_interface.h"

#include <algorithm>
#include <cstdint>

#include "base/params.h"
#include "base/parse.h"
#include "link/mlp_message.h"

Tmlp_communication_interface::Tmlp_communication_interface()
{
    MLP_MSG_ARRIVAL.init("MLP_MSG_ARRIVAL", this);
    MLP_MSG_SENT.init("MLP_MSG_SENT", this);
    START_CONNECT.init("START_CONNECT", this);
    START_DISCONNECT.init("START_DISCONNECT", this);
    DISCONNECTED.init("DISCONNECTED", this);
    DONE.init("DONE", this);
}

void Tmlp_communication_interface::setParameter(const char* key, const char* value)
{
    // For example, a value of 100000 is stored as Tmlp_message::capacity. A value that does not
    // parse leaves the limit unchanged. In both cases the key stops here and is not passed to
    // Tsequence.
    if (key && value && text_compare_nocase(key, "max_message_size") == 0) {
        long long size = 0;
        // The receiver collects into one message: a larger limit would overrun it.
        if (param_whole_number(key, value, 0, UINT32_MAX, &size))
            max_message_size = static_cast<int>(std::min<long long>(size, Tmlp_message::capacity));
        return;
    }
    Tsequence::setParameter(key, value);
}
