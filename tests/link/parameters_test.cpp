// Numbers given to the master and the module resource as parameters (from the
// settings and the commands) are read whole: a text read in part, wrapped or
// cut keeps what the parameter held, with a line naming it and what it takes.
#include <gtest/gtest.h>

#include <string>

#include "link/calyxo_master.h"
#include "link/module_resource.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"

TEST(Parameters, WholeNumbersAreTakenWholeOrKeepTheOldValue)
{
    Ttemp_home home;
    Tmodule_resource module;
    Tcalyxo_master master;
    master.module = &module;
    module.setParameter("station_id", "512");
    master.setParameter("HTTP_PORT", "80");
    master.setParameter("GSM_INTERVAL", "3600");
    // The old scanner took these as 12, 12, 123, 5 and 5, and a port of 300 as 44.
    for (const char* text : {"1+2", "12abc", "1 2 3", "5-", "++5", "-1", "", "4294967296"}) {
        recorded::clear_log();
        module.setParameter("station_id", text);
        EXPECT_STREQ(module.getParameter("station_id"), "512") << text;
        EXPECT_TRUE(recorded::log_contains(std::string("ERROR : parameter station_id=\"") + text +
                                           "\" is no whole number from 0 to 4294967295"))
            << text;
        master.setParameter("GSM_INTERVAL", text);
        EXPECT_EQ(master.gsm_interval, 3600u) << text;
    }
    recorded::clear_log();
    master.setParameter("HTTP_PORT", "300");
    EXPECT_EQ(master.http_port, 80);
    EXPECT_TRUE(recorded::log_contains("ERROR : parameter HTTP_PORT=\"300\" is no whole number from 0 to 255"));
    module.setParameter("station_id", " 4294967295 ");
    EXPECT_STREQ(module.getParameter("station_id"), "4294967295");
    master.setParameter("HTTP_PORT", "255");
    EXPECT_EQ(master.http_port, 255);
}
