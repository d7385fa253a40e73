/*
 * Helpers for the result-window UI tests. They find the grid StringGrid1 and the window's actions
 * by object name, and read the grid as rows of text with the headings as row 0. They also run Qt
 * events until a load ends and build a198 records. ResultWindowTest resets the shared display
 * columns and time zone around a fresh TFaffiche for each test.
 */
#include "tests/ui/result_window_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "base/event.h"
#include "data/crc16_modbus.h"
#include "tests/ui/column_check.h"

std::string ui_fixture(const std::string& name)
{
    return source_path("tests/ui/fixtures/" + name);
}

namespace {

QAbstractItemModel* grid_model(QWidget* window)
{
    QTableView* view = window->findChild<QTableView*>(QStringLiteral("StringGrid1"));
    EXPECT_NE(view, nullptr);
    return view ? view->model() : nullptr;
}

}  // namespace

std::vector<std::string> grid_row(QWidget* window, int row)
{
    std::vector<std::string> cells;
    QAbstractItemModel* model = grid_model(window);
    if (!model)
        return cells;
    // Grid row r is model row r-1, so grid_row(w, 2) reads model row 1.
    for (int column = 0; column < model->columnCount(); ++column)
        cells.push_back(row == 0 ? model->headerData(column, Qt::Horizontal).toString().toStdString()
                                 : model->index(row - 1, column).data().toString().toStdString());
    return cells;
}

int grid_rows(QWidget* window)
{
    QAbstractItemModel* model = grid_model(window);
    // The heading row counts as one, so a model with 2 records gives 3, and no grid gives 0.
    return model ? model->rowCount() + 1 : 0;
}

void expect_texts_fit_their_columns(QWidget* window)
{
    expect_view_texts_fit_their_columns(window->findChild<QTableView*>(QStringLiteral("StringGrid1")));
}

std::string grid_cell(QWidget* window, int row, int column)
{
    const std::vector<std::string> cells = grid_row(window, row);
    return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)] : "<none>";
}

QAction* find_action(QWidget* window, const char* name)
{
    QAction* action = window->findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
}

bool wait_for_load(TFaffiche* window)
{
    constexpr int patience_ms = 30000;
    QElapsedTimer waited;
    waited.start();
    while (window->loading() && waited.elapsed() < patience_ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return !window->loading();
}

void show_result_and_wait(const char* path, const Tdisplay_columns* set)
{
    show_result(path, set);
    if (TFaffiche* window = TFaffiche::instance()) {
        EXPECT_TRUE(wait_for_load(window)) << path;
    }
}

void ResultWindowTest::SetUp()
{
    ensure_ui_application();
    // Attached before the window is built, so the posted events that end file reads are delivered.
    event_queue_attach(signals_form.window());
    display_columns.setAll(0);
    display_time_zone = 101;
    window = std::make_unique<TFaffiche>();
    set_display_option("default_affiche", "all_on");
}

void ResultWindowTest::TearDown()
{
    // The window is destroyed before the event queue is detached, the reverse of SetUp's order.
    window.reset();
    event_queue_detach();
    display_columns.setAll(0);
    display_time_zone = display_time_zone_at_start;
}

void ResultWindowTest::load(const std::string& path)
{
    // Queued before the trigger, so the file dialog that the action opens takes this path.
    dialogs.file_answers.push_back(path);
    trigger("LoadXMLresult1");
    EXPECT_TRUE(wait_for_load(window.get())) << path;
}

std::vector<std::string> ResultWindowTest::optional_headings()
{
    std::vector<std::string> all = headings();
    EXPECT_GE(all.size(), 3u);
    if (all.size() < 3)
        return {};
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3),
              (std::vector<std::string>{"Timestamp", "Date", "GMT"}));
    return std::vector<std::string>(all.begin() + 3, all.end());
}

std::string ResultWindowTest::table_text()
{
    // Cleared first, so a copy that writes nothing returns "" rather than older text.
    dialogs.clipboard.clear();
    trigger("N1");
    return dialogs.clipboard;
}

std::string framed_value(unsigned type, uint32_t bits)
{
    // Byte 0 is type minus 128 and bytes 1-4 are the bits, most significant first. For example,
    // type 130 with bits 0x01020304 gives 02 01 02 03 04.
    uint8_t bytes[7] = {static_cast<uint8_t>(type - 128), static_cast<uint8_t>(bits >> 24),
                        static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                        static_cast<uint8_t>(bits)};
    // The CRC covers those five bytes and is stored low byte first in bytes 5 and 6.
    const uint16_t crc = crc16_modbus(bytes, 5);
    bytes[5] = static_cast<uint8_t>(crc);
    bytes[6] = static_cast<uint8_t>(crc >> 8);
    std::string hexa;
    for (uint8_t byte : bytes) {
        char two[3];
        // Each byte becomes two upper-case hex digits, so hexa is always 14 characters.
        std::snprintf(two, sizeof two, "%02X", byte);
        hexa += two;
    }
    return "<a198 ICI=\"\" s=\"7\" hexa=\"" + hexa + "\"/>";
}
