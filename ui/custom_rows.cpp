/*
 * Reads once the texts the custom layout shows of a measurement file. The constructor checks the
 * cell cap, then walks each time element through the index. readRow stores the element's "v" text
 * and one value text per filter column in a single string, with end offsets and presence flags.
 * rowElements picks the column elements, either by name and conditions or in sequence. Cell texts
 * are derived on request from the stored strings, and collectShapes runs last, so widths need only
 * one sample per digit shape.
 */
#include "ui/custom_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "base/background_job.h"
#include "base/parse.h"
#include "ui/cell_text.h"

namespace {

// The spreadsheet day count: days since 30 December 1899.
constexpr double seconds_per_day = 86400;
constexpr double spreadsheet_day_of_1970 = 25569;

// Keeps text when no text of its digit shape was kept before.
void keep_shape(std::set<std::string>& seen, std::vector<std::string>& kept, const std::string& text)
{
    std::string shape = text;
    // Every digit becomes 0, so "12.5" and "98.1" share the shape "00.0" and only the first of
    // them is kept.
    std::replace_if(shape.begin(), shape.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
    if (seen.insert(shape).second)
        kept.push_back(text);
}

}  // namespace

Tcustom_rows::Tcustom_rows(const Tcolumn_filter& filter, const Tmeasurement_time_index& times)
    : shown_filter(filter), source_path(times.path()), record_count(static_cast<int>(times.count()))
{
    // Dividing the cap, instead of multiplying the count, keeps the test free of overflow; with 3
    // filter columns (4 texts per row), more than 8388608 time elements are refused.
    if (times.count() > custom_layout_cells_max / textsPerRow()) {
        read_error = "has " + std::to_string(times.count()) + " time steps: with the layout's " +
                     std::to_string(shown_filter.columns.size()) + " columns more than " +
                     std::to_string(custom_layout_cells_max) + " cells";
        // Called even on a refused read, so value_shapes holds one empty list per column and
        // valueShapes stays in range.
        collectShapes();
        return;
    }
    // Made on a load's worker or on the GUI thread: memory that runs out is a
    // read that failed, whichever thread it is.
    try {
        text_ends.reserve(times.count() * textsPerRow());
        found.reserve(times.count() * textsPerRow());
        // forEachTime can fail without giving a reason; the rows read before that point are kept.
        if (!times.forEachTime([this](const pugi::xml_node& time) { readRow(time); }, &read_error) &&
            read_error.empty())
            read_error = "cannot be read";
    } catch (...) {
        texts.clear();
        text_ends.clear();
        found.clear();
        rows_read = 0;
        read_error = "could not be read: " + Tbackground_job::failureReason(std::current_exception());
    }
    collectShapes();
}

void Tcustom_rows::readRow(const pugi::xml_node& time)
{
    auto keep = [&](const char* text, bool there) {
        texts += text;
        text_ends.push_back(texts.size());
        found.push_back(there);
    };
    keep(time.attribute("v").value(), true);
    std::vector<pugi::xml_node> elements;
    rowElements(time, &elements);
    for (std::size_t c = 0; c < shown_filter.columns.size(); ++c)
        keep(elements[c].attribute(shown_filter.columns[c].attribute.c_str()).value(), elements[c] != nullptr);
    // Counted only after all texts of the row are stored, so the texts hold exactly rows_read
    // times textsPerRow entries.
    ++rows_read;
}

void Tcustom_rows::rowElements(const pugi::xml_node& time, std::vector<pugi::xml_node>* elements) const
{
    const std::size_t count = shown_filter.columns.size();
    elements->assign(count, pugi::xml_node());
    // Match mode: each column takes the first child element with its name whose conditions hold;
    // timestamp columns and columns without an element stay null.
    if (shown_filter.match) {
        for (std::size_t c = 0; c < count; ++c) {
            const Tfilter_column& column = shown_filter.columns[c];
            if (column.timestamp || !column.has_element)
                continue;
            for (pugi::xml_node child = time.first_child(); child; child = child.next_sibling())
                if (child.type() == pugi::node_element && column.element == child.name() &&
                    filter_conditions_hold(column, child)) {
                    (*elements)[c] = child;
                    break;
                }
        }
        return;
    }
    // Sequential: the columns take the children in turn; a column whose element
    // is not the current child is skipped, and a child that no remaining column
    // names ends the row.
    std::size_t c = 0;
    for (pugi::xml_node child = time.first_child(); child && c < count; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // With columns A, B, C and children A, C: A fills column 0, then C skips B (left null) and
        // fills column 2.
        while (c < count && !(shown_filter.columns[c].has_element && shown_filter.columns[c].element == child.name()))
            ++c;
        if (c == count)
            break;
        (*elements)[c++] = child;
    }
}

void Tcustom_rows::appendText(std::size_t row, std::size_t slot, std::string& out) const
{
    const std::size_t i = row * textsPerRow() + slot;
    // Text i starts where text i-1 ends; with 2 texts per row, row 1 slot 1 is i = 3, running from
    // text_ends[2] to text_ends[3].
    const std::size_t begin = i == 0 ? 0 : text_ends[i - 1];
    out.append(texts, begin, text_ends[i] - begin);
}

void Tcustom_rows::appendTime(std::size_t row, std::string& out) const
{
    appendText(row, 0, out);
}

bool Tcustom_rows::timeSeconds(std::size_t row, unsigned* seconds) const
{
    // No v is the time 0; a v that is no time of the calendar is none.
    std::string v;
    appendText(row, 0, v);
    int64_t time = 0;
    // The bounds keep the cast to unsigned exact.
    if (!v.empty() && (parse_int64_number(v.c_str(), &time) || time < 0 || time > UINT32_MAX))
        return false;
    *seconds = static_cast<unsigned>(time);
    return true;
}

void Tcustom_rows::appendValueCell(std::size_t row, std::size_t column, std::string& out) const
{
    const Tfilter_column& shown = shown_filter.columns[column];
    if (shown.timestamp) {
        unsigned seconds = 0;
        if (!timeSeconds(row, &seconds)) {
            out += '-';
            return;
        }
        // The result is in days: 86400 seconds with time_zone 3600 give 1 + 25569 + 0.041667,
        // printed as 25570.041667.
        append_printf(out, "%f",
                      static_cast<double>(seconds) / seconds_per_day + spreadsheet_day_of_1970 +
                          shown.time_zone / seconds_per_day);
        return;
    }
    const std::size_t slot = column + 1;
    if (!found[row * textsPerRow() + slot]) {
        out += '-';
        return;
    }
    if (!shown.scaled) {
        appendText(row, slot, out);
        return;
    }
    std::string text;
    appendText(row, slot, text);
    double value = 0;
    // A scaled value that leaves the doubles is none, as a text that is no
    // number: "inf" is nothing the logger measured.
    if (parse_decimal_number(text.c_str(), &value) || !std::isfinite(value * shown.c1 + shown.c0)) {
        out += '-';
        return;
    }
    // For example, "12.5" with c1 2 and c0 1 is printed as 26.000000.
    append_printf(out, "%f", value * shown.c1 + shown.c0);
}

void Tcustom_rows::collectShapes()
{
    const std::size_t columns = shown_filter.columns.size();
    value_shapes.assign(columns, {});
    std::vector<std::set<std::string>> seen(columns);
    std::set<std::string> times_seen;
    std::string text;
    for (std::size_t row = 0; row < rows_read; ++row) {
        text.clear();
        appendTime(row, text);
        keep_shape(times_seen, time_shapes, text);
        for (std::size_t c = 0; c < columns; ++c) {
            text.clear();
            appendValueCell(row, c, text);
            keep_shape(seen[c], value_shapes[c], text);
        }
    }
}
