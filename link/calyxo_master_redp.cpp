// The master hands the firmware update's REDP exchanges to its module resource.
#include "link/calyxo_master.h"
#include "link/module_resource.h"

// Each of the four REDP start calls returns true when there is no module or the module refuses the
// start, and false once the module has started it.
bool Tcalyxo_master::redp_set(uint8_t id, uint32_t value)
{
    return !module || module->start_redp_set(id, value);
}

bool Tcalyxo_master::redp_get(uint8_t id)
{
    return !module || module->start_redp_get(id);
}

bool Tcalyxo_master::redp_mem_write(uint32_t address, const uint8_t* data, unsigned count)
{
    return !module || module->start_redp_mem_write(address, data, count);
}

bool Tcalyxo_master::redp_mem_read(uint32_t address, unsigned count)
{
    return !module || module->start_redp_mem_read(address, count);
}

void Tcalyxo_master::redp_stop()
{
    if (module)
        module->stop_redp();
}

void Tcalyxo_master::redp_restart_session()
{
    if (module)
        module->restart_redp_session();
}

// Without a module the answer is null with length 0. Otherwise the module's own buffer is handed
// out, not a copy of it.
unsigned Tcalyxo_master::redp_answer(const uint8_t** data) const
{
    *data = module ? module->redp_answer : nullptr;
    return module ? module->redp_answer_length : 0;
}
