// The custom layout's rows made off the GUI thread: by the load's job, and
// handed to the custom model before the window fills; the cells and the
// column widths are those of rows read on the GUI thread.
#include <gtest/gtest.h>

#include <QTableView>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "data/xml_parser.h"
#include "tests/support/recording_program.h"
#include "tests/ui/result_window_support.h"
#include "ui/custom_filter_model.h"
#include "ui/custom_rows.h"

namespace {

const char filter_text[] =
    "<FILTER type=\"match\">"
    "<COLUMN name=\"Uranine\" unit=\"ppb\" element=\"a145\" attribute=\"v\" c1=\"1000\"/>"
    "<COLUMN name=\"Day\" unit=\"d\" element=\"TimeStamp\" time_zone=\"3600\"/>"
    "<COLUMN name=\"Raw\" element=\"a201\" attribute=\"hexa\"/>"
    "</FILTER>";

// The table of custom.xml under that filter at zone 101.
const char expected_table[] =
    "Timestamp;Timestamp;Uranine;Day;Raw;\r\n"
    "ISO;UNIX;ppb;d;;\r\n"
    "1970-01-01T01:00:00+1:00;0;1500.000000;25569.041667;0A0B0C;\r\n"
    "2026-07-01T16:00:00+2:00;1782914400;-250.000000;46204.625000;-;\r\n";

// A measurement file of `steps` time elements, each with one a145.
std::string steps_file(int steps)
{
    std::string text = "<?xml version='1.0' encoding='utf-8' ?>\n<FLASH_CONTENT>\n<DATA>\n";
    for (int step = 0; step < steps; ++step)
        text += "<time v=\"" + std::to_string(step * 60) + "\"><a145 v=\"" + std::to_string(step) + "\"/></time>\n";
    return text + "</DATA>\n</FLASH_CONTENT>\n";
}

// A match filter of `columns` columns, each on a145.
std::string wide_filter(int columns)
{
    std::string text = "<FILTER type=\"match\">";
    for (int c = 0; c < columns; ++c)
        text += "<COLUMN name=\"C" + std::to_string(c) + "\" element=\"a145\" attribute=\"v\"/>";
    return text + "</FILTER>";
}

class CustomRows : public ResultWindowTest {
protected:
    void useFilter(const std::string& text = filter_text)
    {
        const std::string path = dir.file("filter.xml");
        ASSERT_TRUE(write_file_bytes(path, text));
        dialogs.file_answers.push_back(path);
        trigger("CustomFilter1");
        ASSERT_TRUE(checked("CustomFilter1"));
    }
    std::vector<int> widths()
    {
        QTableView* grid = window->findChild<QTableView*>("StringGrid1");
        std::vector<int> all;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            all.push_back(grid->columnWidth(column));
        return all;
    }
};

}  // namespace

// A load in the custom layout hands the job's rows to the model before the
// fill runs; cells and widths are those the filter gave when it was applied.
TEST_F(CustomRows, TheLoadsJobMakesTheRowsBeforeTheFill)
{
    const std::string file = dir.file("custom.xml");
    ASSERT_TRUE(write_file_bytes(file, read_file_bytes(ui_fixture("custom.xml"))));
    load(file);
    useFilter();
    ASSERT_EQ(table_text(), expected_table);
    const std::vector<int> applied_widths = widths();

    int rows_at_fill = -1;
    ASSERT_TRUE(window->startLoad(file, false, [&] {
        rows_at_fill = grid_rows(window.get());
        window->fillCustomGrid();
    }));
    ASSERT_TRUE(wait_for_load(window.get()));
    EXPECT_EQ(rows_at_fill, 4);
    EXPECT_EQ(table_text(), expected_table);
    EXPECT_EQ(widths(), applied_widths);

    // A change of zone shows the rows in hand: the file is not read again.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    recorded::clear_log();
    display_time_zone = 0;
    window->fillCustomGrid();
    EXPECT_FALSE(recorded::log_contains("ERROR : Custom filter"));
    EXPECT_EQ(grid_cell(window.get(), 2, 2), "1500.000000");
    EXPECT_EQ(grid_cell(window.get(), 3, 0), "2026-07-01T14:00:00+0:00");
}

// Rows made on a thread of their own show the same table as a GUI-thread read.
TEST_F(CustomRows, RowsMadeOnAnotherThreadShowTheSameTable)
{
    Txml_parser reader;
    ASSERT_EQ(reader.parseFile(ui_fixture("custom.xml").c_str()), 0);
    reader.loadFilter([&] {
        const std::string path = dir.file("filter.xml");
        EXPECT_TRUE(write_file_bytes(path, filter_text));
        return path;
    }().c_str());
    Tcolumn_filter filter;
    std::string error;
    ASSERT_TRUE(read_column_filter(reader.getFilterRoot(), &filter, &error)) << error;
    std::unique_ptr<Tcustom_rows> rows;
    std::thread worker([&] { rows = std::make_unique<Tcustom_rows>(filter, reader.timeIndex()); });
    worker.join();
    ASSERT_TRUE(rows->error().empty()) << rows->error();
    EXPECT_EQ(rows->records(), 2);
    Tcustom_filter_model model;
    model.showRows(std::move(*rows), 101);
    EXPECT_EQ(model.tableText(), expected_table);
}

namespace {

// The address space the process may still take grows by at most `headroom`
// bytes while it lives; the limit before is given back at its end.
class Taddress_space_limit {
public:
    explicit Taddress_space_limit(std::size_t headroom)
    {
        getrlimit(RLIMIT_AS, &before);
        std::ifstream status("/proc/self/status");
        std::string line;
        std::size_t used_kb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                used_kb = std::stoul(line.substr(7));
        rlimit limited = before;
        limited.rlim_cur = used_kb * 1024 + headroom;
        set = used_kb > 0 && setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~Taddress_space_limit() { setrlimit(RLIMIT_AS, &before); }
    bool holds() const { return set; }

private:
    rlimit before{};
    bool set = false;
};

}  // namespace

// The custom layout's rows are bounded: a file whose time steps, under the
// filter in force, make more cells than a table holds is refused before
// anything is reserved, with the reason; the table keeps the rows it shows.
TEST_F(CustomRows, AFileTooLargeForTheLayoutIsRefusedAndTheTableStays)
{
    load(ui_fixture("custom.xml"));
    const int columns = 4000;
    const int steps = static_cast<int>(custom_layout_cells_max / (1 + columns)) + 1;
    useFilter(wide_filter(columns));
    const std::string shown = table_text();
    ASSERT_EQ(grid_rows(window.get()), 4);

    const std::string big = dir.file("big.xml");
    ASSERT_TRUE(write_file_bytes(big, steps_file(steps)));
    recorded::clear_log();
    dialogs.boxes.clear();
    dialogs.file_answers.push_back(big);
    trigger("LoadXMLresult1");
    ASSERT_TRUE(wait_for_load(window.get()));
    const std::string said = "Cannot read the measurement file " + big + ": it has " + std::to_string(steps) +
                             " time steps: with the layout's 4000 columns more than " +
                             std::to_string(custom_layout_cells_max) + " cells";
    EXPECT_TRUE(recorded::log_contains("ERROR : " + said));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, said);
    EXPECT_EQ(grid_rows(window.get()), 4);
    EXPECT_EQ(table_text(), shown);
}

// Memory that runs out while the load's job reserves the layout's rows (for
// a file that fits the bound) is a failed read of the rows, which refuses
// the load with the reason, as a bad file is: the table keeps its rows and
// the window goes on to load the next file. (Work that throws out of the job
// is refused by the job's own refusal: ResultWindowTest.)
TEST_F(CustomRows, ALoadWhoseLayoutRowsRunOutOfMemoryIsRefusedAndTheWindowGoesOn)
{
#ifdef CALYXO_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves address space of its own";
#endif
    const std::string custom = dir.file("custom.xml");
    ASSERT_TRUE(write_file_bytes(custom, read_file_bytes(ui_fixture("custom.xml"))));
    load(custom);
    const int columns = 3000;
    // Just within the bound: about 260 MB of cell ends to reserve.
    const int steps = static_cast<int>(custom_layout_cells_max / (1 + columns));
    useFilter(wide_filter(columns));
    const std::string shown = table_text();
    ASSERT_EQ(grid_rows(window.get()), 4);
    const std::string big = dir.file("big.xml");
    ASSERT_TRUE(write_file_bytes(big, steps_file(steps)));

    recorded::clear_log();
    dialogs.boxes.clear();
    {
        Taddress_space_limit limit(std::size_t(96) << 20);
        ASSERT_TRUE(limit.holds());
        dialogs.file_answers.push_back(big);
        trigger("LoadXMLresult1");
        ASSERT_TRUE(wait_for_load(window.get()));
    }
    const std::string said = "Cannot read the measurement file " + big + ": it could not be read: not enough memory";
    EXPECT_TRUE(recorded::log_contains("ERROR : " + said));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, said);
    EXPECT_EQ(table_text(), shown);

    // The window answers: the next file loads into the layout.
    ASSERT_TRUE(write_file_bytes(custom, steps_file(3)));
    load(custom);
    ASSERT_EQ(grid_rows(window.get()), 5);
    EXPECT_EQ(grid_cell(window.get(), 4, 2), "2");
}

// The rows a filter needs for the file already shown are made on the GUI
// thread; memory that runs out there refuses the filter as a bad one is, the
// table keeps its layout and the program goes on.
TEST_F(CustomRows, AFilterWhoseRowsRunOutOfMemoryIsRefusedAndTheTableStays)
{
#ifdef CALYXO_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves address space of its own";
#endif
    const int columns = 3000;
    const int steps = static_cast<int>(custom_layout_cells_max / (1 + columns));
    const std::string big = dir.file("big.xml");
    ASSERT_TRUE(write_file_bytes(big, steps_file(steps)));
    load(big);
    const std::string shown = table_text();
    const std::string filter = dir.file("wide.xml");
    ASSERT_TRUE(write_file_bytes(filter, wide_filter(columns)));
    recorded::clear_log();
    dialogs.boxes.clear();
    {
        Taddress_space_limit limit(std::size_t(96) << 20);
        ASSERT_TRUE(limit.holds());
        dialogs.file_answers.push_back(filter);
        trigger("CustomFilter1");
    }
    EXPECT_FALSE(checked("CustomFilter1"));
    const std::string said = "Custom filter: cannot read the measurement file " + big +
                             " again: it could not be read: not enough memory; the table keeps its layout";
    EXPECT_TRUE(recorded::log_contains("ERROR : " + said));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, said);
    EXPECT_EQ(table_text(), shown);
}
