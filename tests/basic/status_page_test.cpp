// The "System Status" page drawn from the module view: durations, times,
// enabled flags and their colours, the acquisition mode, the flash gauge, the
// counters of the system information, unknown values as "-", the download
// start handed on, and the refresh of the 1 s tick.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <string>
#include <vector>

#include "link/calyxo_master.h"
#include "link/module_view.h"
#include "platform/manual_signal_window.h"
#include "programs/basic/status_page.h"
#include "programs/basic/window_style.h"
#include "programs/basic/wmain.h"
#include "tests/base/time_test_support.h"
#include "tests/basic/basic_test_support.h"

namespace {

class StatusPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_basic_application(); }
    // Resets the shared module_view first, so no value set by an earlier test shows on this page.
    // The timers are stopped so that only the test's own On_1Hz calls tick. Each start address
    // handed to download_start is recorded for the checks below.
    void SetUp() override
    {
        module_view = Tmodule_view();
        event_queue_attach(&pump);
        // With both timers stopped, a redraw happens only where the test calls On_1Hz or switches
        // the refresh on. No timer firing in between can change what a label shows.
        child_of<QTimer>(&window, "Timer1")->stop();
        child_of<QTimer>(&window, "Timer2")->stop();
        page()->download_start = [this](uint32_t address) { download_starts.push_back(address); };
    }
    void TearDown() override
    {
        // Clears module_view before the pending signals are pumped, so nothing queued during the
        // test draws from its values. The queue is detached after the pump has run.
        module_view = Tmodule_view();
        pump.pumpAll();
        event_queue_detach();
    }
    // The page lives inside the window, so each test reaches it and its labels through the window
    // and the objects' names.
    TFstatus_page* page() { return window.statusPage(); }
    std::string text(const char* label) { return child_of<QLabel>(&window, label)->text().toStdString(); }

    // Pins the zone to UTC so every time drawn ends in "GMT+00:00" whatever zone the machine runs
    // in.
    Tpinned_time_zone utc{"UTC0"};
    Tmanual_signal_window pump;
    Tcalyxo_master master;
    TFmain window{master};
    std::vector<uint32_t> download_starts;
};

// These are the labels whose value comes from the module view, and each must read "-" until its
// value is known.
const char* const value_labels[] = {
    "lb_time_txt",    "lb_acq_enabled", "lb_acq_interval0_txt", "lb_acq_interval1_txt", "lb_acq_on_txt",
    "lb_acq_counter", "pl_acq_mode",    "lb_gsm_enabled",       "lb_gsm_interval_txt",  "lb_gsm_on_txt",
    "lb_gsm_off_txt", "lb_gsm_duration_txt", "lb_gsm_counter",  "lb_flash_txt",         "lb_next_download_address_id",
};

TEST_F(StatusPage, ShowsKnownValuesInTheirFormsAndUnknownOnesAsDashes)
{
    // With the refresh off, the page keeps the dashes drawn at start while the values below are
    // set one by one.
    window.set_status_refresh(false);
    for (const char* label : value_labels)
        EXPECT_EQ(text(label), "-") << label;
    // With no flash size or count known, the gauge hides its percentage text as well.
    EXPECT_FALSE(child_of<QProgressBar>(&window, "flash_gauge")->isTextVisible());

    module_view.setTime(utc_seconds(2024, 3, 5, 14, 7, 9), utc_seconds(2024, 3, 5, 14, 7, 9));
    module_view.setStatus(STATUS_ACQ, 1);
    module_view.setStatus(STATUS_ACQ_MODE, 1);
    // 900 s is 15 minutes, drawn as "00000d 00h 15m 00s".
    module_view.setStatus(STATUS_ACQ_INTERVAL0, 900);
    // 2 * 86400 + 3 * 3600 + 4 * 60 + 5 = 183845 s, drawn as "00002d 03h 04m 05s". This checks
    // that each unit is carried over on its own.
    module_view.setStatus(STATUS_ACQ_INTERVAL1, 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
    module_view.setStatus(STATUS_ACQ_NEXT, utc_seconds(2024, 3, 5, 15, 0, 0));
    module_view.setStatus(STATUS_GSM, 0);
    module_view.setStatus(STATUS_GSM_INTERVAL, 7200);
    module_view.setStatus(STATUS_GSM_DURATION, 600);
    module_view.setStatus(STATUS_GSM_NEXT, utc_seconds(2024, 3, 6, 8, 30, 0));
    module_view.setStatus(STATUS_MMS_PT, 524288);
    // With a flash size of 0, the count of 524288 reads as 50 on the gauge.
    module_view.setFlashSize(0);
    module_view.setStatus(STATUS_NEXT_DOWNLOAD_ADDRESS, 4096);
    // This one system information value gives both counters checked below, "1/2" and "3/4".
    module_view.setStatus(STATUS_SYSTEM_INFO, 0x21430000);
    // Switching the refresh on redraws at once, with no need to wait for a tick.
    window.set_status_refresh(true);

    EXPECT_EQ(text("lb_time_txt"), "Tue 2024-03-05 14:07:09 GMT+00:00");
    EXPECT_EQ(text("lb_acq_enabled"), "ENABLED");
    EXPECT_EQ(background_of(child_of<QLabel>(&window, "lb_acq_enabled")).name().toStdString(), "#00ff00");
    EXPECT_EQ(text("pl_acq_mode"), "Fast");
    EXPECT_EQ(text("lb_acq_interval0_txt"), "00000d 00h 15m 00s");
    EXPECT_EQ(text("lb_acq_interval1_txt"), "00002d 03h 04m 05s");
    EXPECT_EQ(text("lb_acq_on_txt"), "Tue 2024-03-05 15:00:00 GMT+00:00");
    EXPECT_EQ(text("lb_gsm_enabled"), "DISABLED");
    EXPECT_EQ(background_of(child_of<QLabel>(&window, "lb_gsm_enabled")).name().toStdString(), "#ff0000");
    EXPECT_EQ(text("lb_gsm_interval_txt"), "00000d 02h 00m 00s");
    EXPECT_EQ(text("lb_gsm_duration_txt"), "00000d 00h 10m 00s");
    EXPECT_EQ(text("lb_gsm_on_txt"), "Wed 2024-03-06 08:30:00 GMT+00:00");
    // No off time was set, so it stays "-" even though the on time and the duration are known.
    EXPECT_EQ(text("lb_gsm_off_txt"), "-");
    EXPECT_EQ(text("lb_flash_txt"), "524288");
    auto* gauge = child_of<QProgressBar>(&window, "flash_gauge");
    EXPECT_EQ(gauge->value(), 50);
    EXPECT_TRUE(gauge->isTextVisible());
    EXPECT_EQ(text("lb_next_download_address_id"), "4096");
    // The refresh hands the next download address to download_start exactly once.
    EXPECT_EQ(download_starts, std::vector<uint32_t>{4096});
    EXPECT_EQ(text("lb_acq_counter"), "1/2");
    EXPECT_EQ(text("lb_gsm_counter"), "3/4");
    window.show();
    save_grab(&window, "status_page_values");

    // A flag no longer known shows "-" on the page's own colour, like a value
    // never read: red or green would tell a state nobody read; a flash size
    // cuts the percentage toward zero.
    module_view.clearStatus(STATUS_GSM);
    module_view.setFlashSize(3000000);
    module_view.setStatus(STATUS_MMS_PT, 29999);
    // The new flash size and count, and the cleared flag, show only after this redraw.
    window.show_status_page();
    EXPECT_EQ(text("lb_gsm_enabled"), "-");
    // lb_flash_txt is never coloured by a flag, so its background is the page's own colour.
    EXPECT_EQ(background_of(child_of<QLabel>(&window, "lb_gsm_enabled")),
              background_of(child_of<QLabel>(&window, "lb_flash_txt")));
    // 29999 * 100 / 3000000 is about 0.99997, and the gauge cuts this to 0 rather than rounding it
    // up to 1.
    EXPECT_EQ(gauge->value(), 0);
}

// A flash address is 32 bits unsigned on its way from the logger to the
// download dialog: one above the signed range arrives as it is.
TEST_F(StatusPage, ANextDownloadAddressAboveTheSignedRangeReachesTheDialogWhole)
{
    // 0x80000010 is 2147483664, which is 17 above the largest signed 32-bit value, 2147483647.
    module_view.setStatus(STATUS_NEXT_DOWNLOAD_ADDRESS, 0x80000010u);
    window.set_status_refresh(true);
    EXPECT_EQ(text("lb_next_download_address_id"), "2147483664");
    // Checked first, so that back() is never called on an empty vector.
    ASSERT_FALSE(download_starts.empty());
    EXPECT_EQ(download_starts.back(), 0x80000010u);
}

TEST_F(StatusPage, TheSecondTickRedrawsOnlyWhileTheRefreshIsOn)
{
    window.set_status_refresh(false);
    module_view.setStatus(STATUS_MMS_PT, 77);
    // The refresh is off, so this tick leaves the dash in place even though 77 is known.
    window.On_1Hz();
    EXPECT_EQ(text("lb_flash_txt"), "-");
    window.set_status_refresh(true);
    // Switching on draws the value already held, without any tick.
    EXPECT_EQ(text("lb_flash_txt"), "77");
    module_view.setStatus(STATUS_MMS_PT, 78);
    window.On_1Hz();
    EXPECT_EQ(text("lb_flash_txt"), "78");
    window.set_status_refresh(false);
    module_view.setStatus(STATUS_MMS_PT, 79);
    // Once the refresh is off again, the tick keeps the 78 last drawn and does not show 79.
    window.On_1Hz();
    EXPECT_EQ(text("lb_flash_txt"), "78");
}

}  // namespace
