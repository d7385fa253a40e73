/*
 * Tests Tmodule_view, which keeps three item tables (ACQ, VAR, STATUS), status fields with present
 * and valid marks, and the module time. A write to an item sets that item's updated flag, which a
 * take call returns once and then clears. A write to a subscribed item also raises one view-wide
 * change flag, which takeChanged reads and clears the same way. printStatus writes its lines to
 * the recorded log, and the fixture empties that log before each test so only that test's lines
 * are compared.
 */
#include "link/module_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/parse.h"
#include "tests/base/time_test_support.h"
#include "tests/support/recording_program.h"

namespace {

class ModuleView : public ::testing::Test {
protected:
    void SetUp() override { recorded::clear_log(); }

    Tmodule_view view;
};

// The three tables behave alike: one row per table.
struct Ttable {
    const char* name;
    std::function<void(Tmodule_view&, int, uint32_t)> write;
    std::function<void(Tmodule_view&, int)> subscribe;
    std::function<uint8_t(Tmodule_view&, int)> take;
    std::function<const Tmodule_view_item&(const Tmodule_view&, int)> item;
};

const std::vector<Ttable>& tables()
{
    // Built once on the first call and shared by every test.
    static const std::vector<Ttable> all = {
        {"ACQ", [](Tmodule_view& v, int i, uint32_t x) { v.setAcqValue(i, x); },
         [](Tmodule_view& v, int i) { v.subscribeAcq(i); }, [](Tmodule_view& v, int i) { return v.takeAcqUpdated(i); },
         [](const Tmodule_view& v, int i) -> const Tmodule_view_item& { return v.acqItem(i); }},
        {"VAR", [](Tmodule_view& v, int i, uint32_t x) { v.setVarValue(i, x); },
         [](Tmodule_view& v, int i) { v.subscribeVar(i); }, [](Tmodule_view& v, int i) { return v.takeVarUpdated(i); },
         [](const Tmodule_view& v, int i) -> const Tmodule_view_item& { return v.varItem(i); }},
        {"STATUS", [](Tmodule_view& v, int i, uint32_t x) { v.setStatusValue(i, x); },
         [](Tmodule_view& v, int i) { v.subscribeStatus(i); },
         [](Tmodule_view& v, int i) { return v.takeStatusUpdated(i); },
         [](const Tmodule_view& v, int i) -> const Tmodule_view_item& { return v.statusItem(i); }},
    };
    return all;
}

TEST_F(ModuleView, WritesMarkUpdatedAndOnlySubscribedItemsSetTheChangeFlag)
{
    for (const Ttable& table : tables()) {
        SCOPED_TRACE(table.name);
        // A fresh view per table keeps flags left by the previous table from showing up in this
        // one.
        Tmodule_view fresh;
        table.write(fresh, 7, 1234);
        EXPECT_EQ(table.item(fresh, 7).value, 1234u);
        // Item 7 is not subscribed, so the write marks it updated but leaves the change flag at 0;
        // taking the updated flag yields 1 and then 0.
        EXPECT_EQ(fresh.takeChanged(), 0);
        EXPECT_EQ(table.take(fresh, 7), 1);
        EXPECT_EQ(table.take(fresh, 7), 0);

        // Index 255 is still inside the table, while the next test shows 256 is ignored.
        table.subscribe(fresh, 255);
        table.write(fresh, 255, 5);
        EXPECT_EQ(fresh.takeChanged(), 1);
        EXPECT_EQ(fresh.takeChanged(), 0);

        // After unsubscribeAll, a write to the same item no longer raises the change flag.
        fresh.unsubscribeAll();
        table.write(fresh, 255, 6);
        EXPECT_EQ(fresh.takeChanged(), 0);
    }
}

TEST_F(ModuleView, IndexesOutsideTheTablesAreIgnored)
{
    for (const Ttable& table : tables()) {
        SCOPED_TRACE(table.name);
        Tmodule_view fresh;
        // Below, above and far above the tables, subscribing, writing and taking all do nothing,
        // and the item read back holds 0.
        for (int index : {-1, 256, 100000}) {
            table.subscribe(fresh, index);
            table.write(fresh, index, 9);
            EXPECT_EQ(table.take(fresh, index), 0);
            EXPECT_EQ(table.item(fresh, index).value, 0u);
        }
        EXPECT_EQ(fresh.takeChanged(), 0);
    }
}

TEST_F(ModuleView, SubValueOutsideItsRangeStoresNothingButStillReportsASubscribedItem)
{
    // Sub-index 10 is not stored and does not mark the item updated, yet the item's subscription
    // still raises the change flag; sub-index 9 is stored and marks it.
    view.subscribeAcq(21);
    view.setAcqSubValue(21, 10, 1.5f);
    EXPECT_EQ(view.takeAcqUpdated(21), 0);
    EXPECT_EQ(view.takeChanged(), 1);

    view.setAcqSubValue(21, 9, 2.5f);
    EXPECT_EQ(view.takeAcqUpdated(21), 1);
    EXPECT_FLOAT_EQ(view.acqSubValue(21, 9), 2.5f);
    // A sub-index of -1 reads back as the undefined float.
    EXPECT_FLOAT_EQ(view.acqSubValue(21, -1), float_undefined());
}

TEST_F(ModuleView, ClearingAcqValuesMarksThemUndefinedAndKeepsTheUpdatedFlag)
{
    view.setAcqValue(21, 0x3F800000u);
    view.setAcqSubValue(21, 0, 4.0f);
    // Clearing keeps the updated flag that the writes above set; clearing an item never written
    // (22) does not set it.
    view.clearAcqValues(21);
    EXPECT_TRUE(float_is_undefined(view.acqValue(21)));
    for (int k = 0; k < Tmodule_view::sub_value_count; ++k)
        EXPECT_TRUE(float_is_undefined(view.acqSubValue(21, k))) << k;
    EXPECT_EQ(view.takeAcqUpdated(21), 1);

    view.clearAcqValues(22);
    EXPECT_EQ(view.takeAcqUpdated(22), 0);
}

TEST_F(ModuleView, ClearValidForgetsTimeAndFieldsButKeepsPresence)
{
    view.setTime(1000, 990);
    view.setPresent(STATUS_MMS_PT, 1);
    view.setStatus(STATUS_MMS_PT, 77);
    // The clock offset is the first argument of setTime minus the second: 1000 - 990 = 10 here,
    // and 990 - 1000 = -10 below.
    EXPECT_EQ(view.clockOffset(), 10);
    // clearValid drops the time and each field's valid mark but keeps its present mark.
    view.clearValid();
    EXPECT_FALSE(view.timeValid());
    EXPECT_EQ(view.status(STATUS_MMS_PT).valid, 0);
    EXPECT_EQ(view.status(STATUS_MMS_PT).present, 1);
    view.setTime(990, 1000);
    EXPECT_EQ(view.clockOffset(), -10);
}

TEST_F(ModuleView, PrintStatusOfAFreshViewShowsOnlyTheUnknownTime)
{
    // With no field present, only the separator and a TIME line of X placeholders are printed.
    view.printStatus();
    EXPECT_EQ(recorded::log_lines(), (std::vector<std::string>{"------------------------------------------------",
                                                               "------  TIME            XXXX-XX-XX XX:XX:XX"}));
}

TEST_F(ModuleView, PrintStatusShowsPresentFieldsAndSubscribedItems)
{
    // The pinned zone makes the local time formatting match the UTC seconds, and giving the same
    // value twice to setTime makes the offset zero.
    Tpinned_time_zone zone("UTC0");
    const unsigned when = utc_seconds(2026, 3, 7, 14, 5, 9);  // a Saturday
    view.setTime(when, when);
    // Every field is marked present; the printed fields that were never set show ?.
    view.setPresentAll(1);
    view.setStatus(STATUS_ACQ, 1);
    view.setStatus(STATUS_ACQ_NEXT, when);
    view.setStatus(STATUS_ACQ_INTERVAL0, 0xFFFFFFFFu);  // shown signed
    view.setStatus(STATUS_ACQ_MODE, 0);
    view.setStatus(STATUS_GSM, 0);
    view.setStatus(STATUS_NEXT_DOWNLOAD_ADDRESS, 0x80000000u);
    // Flash addresses are unsigned.
    view.setStatus(STATUS_MMS_PT, 3000000000u);
    view.setStatus(STATUS_SYSTEM_INFO, 0xAB);
    view.setStatus(STATUS_NVFLAGS, 3);
    // Subscribed items follow the fields, with the index in decimal and hex (21 is x15); ACQ 21
    // was never written, so it shows updated=0, while STATUS 3 shows updated=1 after
    // setStatusValue.
    view.subscribeStatus(3);
    view.subscribeAcq(21);
    view.setStatusValue(3, 812);
    view.printStatus();

    const std::vector<std::string> expected = {
        "------------------------------------------------",
        "------  TIME            Sat 2026-Mar-07 14:05:09, " + std::to_string(when),
        "------  ACQ             ENABLED",
        "------  ACQ_NEXT        Sat 2026-Mar-07 14:05:09, " + std::to_string(when),
        "------  ACQ_INTERVAL0   -1",
        "------  ACQ_INTERVAL1   ?",
        "------  ACQ_MODE        SLOW",
        "------  GSM             disabled",
        "------  GSM_NEXT        ?",
        "------  GSM_NEXT_OFF    ?",
        "------  GSM_INTERVAL    ?",
        "------  GSM_DURATION    ?",
        "------  MMS_PT          3000000000",
        "------  LAST_BLOCK      ?",
        "------  NEXT_DOWNLOAD_ADDRESS      2147483648",
        "------  STATION_ID      ?",
        "------  SYSTEM_INFO     x000000AB",
        " ---- ACQ_items[021  x15]   header=000 x00   updated=0  subscribed=1",
        " ---- STATUS_items[003  x03]   header=000 x00   updated=1  subscribed=1",
    };
    EXPECT_EQ(recorded::log_lines(), expected);
}

TEST_F(ModuleView, PrintStatusMarksAbsentAcqFieldsAsUnknownWithTheirOwnSpelling)
{
    view.setPresent(STATUS_ACQ, 1);
    view.setPresent(STATUS_ACQ_NEXT, 1);
    view.setPresent(STATUS_ACQ_MODE, 1);
    view.printStatus();
    const std::vector<std::string> lines = recorded::log_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "------  ACQ             ?EN?");
    EXPECT_EQ(lines[3], "------  ACQ_NEXT       ?");
    EXPECT_EQ(lines[4], "------  ACQ_MODE        ??");
}

}  // namespace
