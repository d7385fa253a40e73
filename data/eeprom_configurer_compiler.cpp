/*
 * Compiles a station's XML into EEPROM image pages. parseStation resets the configurer, then
 * compileStation walks the station's CONFIGURATION blocks, picks each block's page and hands it to
 * compileConfiguration. compileConfiguration looks each child up in the element table, falling
 * back to the generic hN form, and runs the element's compiler at write_position. Results are ORed
 * bit sets, so one failing element marks the whole upload without stopping the others.
 * refused_attributes() is compared before and after each step to tell when an attribute was
 * refused.
 */
#include <cstring>
#include <string>

#include "data/eeprom_attributes.h"
#include "data/eeprom_compile_errors.h"
#include "data/eeprom_configurer.h"
#include "data/eeprom_elements.h"

using namespace eeprom;

namespace {

// Selected after a CONFIGURATION with a value that is no page: the blocks that
// follow it without a value of their own are refused rather than written into
// the page before.
constexpr unsigned no_page = 254;

// Several names share a tag as aliases, for example ACQ_INTERVAL0 and ACQ_INTERVAL both give 133,
// and GPRS_URL and HTTP_URL both give 118. The fourth field names a list's entries and is what
// refuse_stray_children checks children against; null means the element takes no child elements.
const Telement elements[] = {
    {"STATION_ID", 130, compile_station_id, nullptr},
    {"PIN_CODE", eeprom_pin_code_tag, compile_pin_code, nullptr},
    {"SYSCTRL", eeprom_sysctrl_tag, compile_sysctrl, nullptr},
    {"ACQ_INTERVAL0", 133, compile_value, nullptr},
    {"ACQ_INTERVAL", 133, compile_value, nullptr},
    {"GSM_INTERVAL", 134, compile_value, nullptr},
    {"GSM_DURATION", 135, compile_value, nullptr},
    {"ACQ_INTERVAL1", 136, compile_value, nullptr},
    {"ACQ_STEP", 136, compile_value, nullptr},
    {"GSM_SMS_DURATION", 138, compile_value, nullptr},
    {"GPRS_MAX_DATA_SIZE", 140, compile_value, nullptr},
    {"GSM_STEP", 157, compile_value, nullptr},
    {"SECURITY_KEY_0", 166, compile_value_five_bytes, nullptr},
    {"SECURITY_KEY_1", 131, compile_value_five_bytes, nullptr},
    {"SECURITY_KEY_2", 167, compile_value_five_bytes, nullptr},
    {"SMS_NUMBER", 1, compile_text, nullptr},
    {"PHONE_NUMBER", 2, compile_text, nullptr},
    {"SMS_TEXT_ACQ", 3, compile_text, nullptr},
    {"SMS_TEXT_EOL", 4, compile_text, nullptr},
    {"SMS_NUMBER_1", 97, compile_text, nullptr},
    {"SMS_NUMBER_2", 98, compile_text, nullptr},
    {"SMS_NUMBER_3", 99, compile_text, nullptr},
    {"SMS_NUMBER_4", 100, compile_text, nullptr},
    {"SMS_NUMBER_5", 101, compile_text, nullptr},
    {"SMS_NUMBER_6", 102, compile_text, nullptr},
    {"SMS_NUMBER_7", 103, compile_text, nullptr},
    {"SMS_TEXT_1", 113, compile_text, nullptr},
    {"SMS_TEXT_2", 114, compile_text, nullptr},
    {"SMS_TEXT_3", 115, compile_text, nullptr},
    {"SMS_TEXT_4", 116, compile_text, nullptr},
    {"GPRS_URL", 118, compile_text, nullptr},
    {"HTTP_URL", 118, compile_text, nullptr},
    {"USERNAME", 119, compile_text, nullptr},
    {"PASSWORD", 120, compile_text, nullptr},
    {"GPRS_APN_USERNAME", 121, compile_text, nullptr},
    {"GPRS_APN_PASSWORD", 122, compile_text, nullptr},
    {"GPRS_APN_NAME", 123, compile_text, nullptr},
    {"STRING", 106, compile_string, nullptr},
    {"SMS_TEXT_FORMAT", 105, compile_sms_text_format, nullptr},
    {"HTTP_HOST", 124, compile_http_host, nullptr},
    {"GPRS_TCP", 117, compile_gprs_tcp, nullptr},
    {"SERVER_IP", 104, compile_server_ip, nullptr},
    {"COM_KEY", 14, compile_com_key, nullptr},
    {"APPKEY", 14, compile_com_key, nullptr},
    {"TASK_CONFIGURATION", 14, compile_task_configuration, nullptr},
    {"CONST", 255, compile_const, nullptr},
    {"CONST_WEIGHT", 0, compile_const, nullptr},
    {"CONST_SNR", 1, compile_const, nullptr},
    {"CONST_CONFIG", 2, compile_const, nullptr},
    {"ETHERNET_IP", 87, compile_ethernet_ip, nullptr},
    {"SECURITY_CONFIG", 126, compile_security_config, nullptr},
    {"SYSTEM_CONFIG", 7, compile_system_config, nullptr},
    {"COM_CONFIG", 15, compile_com_config, nullptr},
    {"GSM_CONFIG", 15, compile_com_config, nullptr},
    {"RADIO_CONFIG", 40, compile_radio_config, nullptr},
    {"OBIS_FILTER", 39, compile_obis_filter, "OBIS_ITEM"},
    {"M_BUS_FILTER", 39, compile_m_bus_filter, "FILTER_BLOCK"},
    {"VIF_FILTER", 39, compile_vif_filter, "FILTER_BLOCK_VIF"},
    {"ALARM_INPUT", 0x50, compile_alarm_input, nullptr},
    {"ACQUISITION_SEQUENCE", 8, compile_acquisition_sequence, nullptr},
    {"SNR_TEXT", 5, compile_snr_text, nullptr},
    {"SNR_LIST", 125, compile_snr_list, "WORD"},
    {"SNR_VALUE_THRESHOLD_LIST", 13, compile_snr_value_threshold_list, "SNR_VALUE_THRESHOLD"},
};

// Refuses an element holding a child it would pass over: any child of an
// element without entries, a child of a list that is none of its entries, a
// child of an entry. An acquisition sequence's instructions are checked as
// they are compiled. True when refused.
bool refuse_stray_children(Txml_element element, const Telement& form)
{
    // Text inside the element is refused first, before any child is looked at.
    if (refuse_text_content(element))
        return true;
    // Instructions are checked by the sequence compiler itself, so no entry name is matched here.
    if (form.compile == compile_acquisition_sequence)
        return false;
    // The walk stops at the first stray child, so only one refusal is logged per element.
    for (Txml_element child = xml_FirstChildEntity(element); child; child = xml_NextEntity(child)) {
        if (!form.entry) {
            refuse_child(element, child, "it holds no elements");
            return true;
        }
        if (!xml_IsEntity(child, form.entry)) {
            const std::string takes = std::string("its entries are ") + form.entry;
            refuse_child(element, child, takes.c_str());
            return true;
        }
        // An entry is a leaf: a child inside an entry is named with the entry as its parent.
        if (Txml_element inner = xml_FirstChildEntity(child)) {
            refuse_child(child, inner, "it holds no elements");
            return true;
        }
        if (refuse_text_content(child))
            return true;
    }
    return false;
}

// Linear, case-sensitive lookup; the first matching name wins. It returns null for a name outside
// the table, and the caller then tries the generic form.
const Telement* find_element(const char* name)
{
    for (const Telement& element : elements)
        if (std::strcmp(element.name, name) == 0)
            return &element;
    return nullptr;
}

// Only pages 0 to 7 and eeprom_high_page are accepted, so value="3" passes while value="-1" or
// value="9" are refused, unless one of them equals eeprom_high_page.
bool is_image_page(int page)
{
    return (page >= 0 && page <= 7) || page == static_cast<int>(eeprom_high_page);
}

}  // namespace

// count receives the number of entries; the pointer refers to the static table and stays valid for
// the program's lifetime.
const Telement* eeprom::configuration_elements(unsigned* count)
{
    *count = sizeof elements / sizeof elements[0];
    return elements;
}

// Station id, pin and layout are stored, and the image and first_error are cleared, before the
// null check. A null station therefore still leaves an emptied configurer behind.
int Teeprom_configurer::parseStation(Txml_element station, unsigned id, const char* pin_text, bool layout_32)
{
    station_id = id;
    pin.assign(pin_text);
    layout_32bit = layout_32;
    clear();
    first_error.clear();
    if (!station)
        return eeprom_result_error;
    // errors is created before compilation so that the first error text logged during
    // compileStation can be copied into first_error afterwards.
    Tcompile_errors errors;
    const int result = compileStation(station);
    first_error.assign(errors.first().c_str());
    return result;
}

int Teeprom_configurer::compileStation(Txml_element station)
{
    int result = 0;
    for (Txml_element child = xml_FirstChildEntity(station); child; child = xml_NextEntity(child)) {
        // An element outside every CONFIGURATION has no page: it would be
        // compiled nowhere while the upload says all is well.
        if (!xml_IsEntity(child, "CONFIGURATION")) {
            refuse_child(station, child, "its elements stand in a CONFIGURATION");
            result |= eeprom_result_error;
            continue;
        }
        if (refuse_text_content(child)) {
            result |= eeprom_result_error;
            continue;
        }
        // A CONFIGURATION without a value keeps current_page from the block before it, which is
        // how a page is continued across blocks.
        long long page = 0;
        const unsigned refused_before = refused_attributes();
        const bool has_page = attribute_number(child, "value", field_int32, &page);
        // A value that is present but malformed raises the refused count without a usable page.
        // The page becomes no_page so that following blocks without a value of their own cannot
        // land in a stale page.
        if (refused_attributes() != refused_before) {
            current_page = no_page;
            result |= eeprom_result_error;
            continue;
        }
        if (has_page) {
            if (!is_image_page(static_cast<int>(page))) {
                log_compile_error("Teeprom_configurer, erroneous CONFIGURATION value=\"%d\"", static_cast<int>(page));
                current_page = no_page;
                result |= eeprom_result_error;
                continue;
            }
            current_page = static_cast<unsigned>(page);
        }
        // Every block starts at the current page's continuation offset instead of the position
        // where the previous block stopped.
        write_position = continuationOffset();
        // An overflow of an earlier block is in the result already; this block
        // gets its lengths back-filled.
        overflow = false;
        result |= compileConfiguration(child);
    }
    return result;
}

// Each child is compiled in document order until the page is full or an element overflows. The end
// mark is always appended, and any overflow is reported once, naming what did not fit.
int Teeprom_configurer::compileConfiguration(Txml_element configuration)
{
    int result = 0;
    const unsigned page_length_before = write_position;
    // The element during which the page ran full, named in the overflow line.
    std::string not_fitting;
    for (Txml_element child = xml_FirstChildEntity(configuration);
         child && write_position < usableSize() && !overflow; child = xml_NextEntity(child)) {
        // An element that is not in the table but named in the generic form gets its tag from the
        // name, for example h42 gives tag 42.
        static const Telement generic_form{"", 0, compile_generic_record, nullptr};
        const Telement* element = find_element(xml_GetName(child));
        unsigned char tag = element ? element->tag : 0;
        if (!element && generic_record_tag(xml_GetName(child), &tag))
            element = &generic_form;
        if (!element) {
            log_compile_error("Teeprom_configurer, unknown element \"%s\"", xml_GetName(child));
            result |= eeprom_result_error;
            continue;
        }
        if (refuse_stray_children(child, *element)) {
            result |= eeprom_result_error;
            continue;
        }
        // start and the refused count are taken before the compiler runs so that a refused
        // attribute can roll the image back to start.
        const unsigned start = write_position;
        const unsigned refused_before = refused_attributes();
        result |= element->compile(*this, child, tag);
        // Overflow stops the loop, so the element named here is the last one compiled.
        if (overflow)
            not_fitting = std::string("<") + xml_GetName(child) + ">";
        // A refused value leaves no part of its element's record behind.
        if (refused_attributes() != refused_before) {
            dropFrom(start);
            result |= eeprom_result_error;
        }
    }
    // When no element set overflow, the end mark becomes the candidate named in the message.
    if (not_fitting.empty() && !overflow)
        not_fitting = "the end mark";
    appendByte(eeprom_end_mark);
    // For example, with 100 usable bytes and 40 before the block: if the elements fill exactly
    // 100, the loop ends, the end mark reaches 101, the position is clamped to 100, and the
    // message says the block did not fit after 40 bytes.
    if (write_position > usableSize()) {
        write_position = usableSize();
        overflow = true;
        not_fitting = "the block: the page held " + std::to_string(page_length_before) + " bytes before it";
    }
    if (overflow) {
        log_compile_error("EEPROM configuration Overflow (configuration trop longue): page %u has %u usable bytes; %s does "
                          "not fit",
                          current_page, usableSize(), not_fitting.c_str());
        result |= eeprom_result_overflow;
    }
    return result;
}
