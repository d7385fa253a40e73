// The prompt dialogs, answered through their own keys and buttons once their
// modal loop runs: what each hands back, and the input each refuses.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>

#include "link/calyxo_master.h"
#include "link/module_resource.h"
#include "programs/basic/wask_pulse.h"
#include "programs/basic/wask_snr.h"
#include "programs/basic/wdownload_select.h"
#include "programs/basic/wpending.h"
#include "programs/basic/wprogress.h"
#include "tests/basic/basic_test_support.h"
#include "tests/support/recording_program.h"
#include "ui/formask.h"

namespace {

class Prompts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_basic_application(); }
    void SetUp() override { recorded::clear_log(); }
};

// Types text into the dialog's field (its old text selected first), then
// presses key in it, or clicks the button of that name.
void answer(QWidget* dialog, const char* field, const QString& text, int key, const char* button = nullptr)
{
    // Selecting the old text before inserting replaces it instead of appending to it, so a field
    // that still holds an earlier answer ends up holding exactly text. Callers that pass 0 and no
    // button only fill the field, and confirm the dialog with a later call.
    auto* edit = child_of<QLineEdit>(dialog, field);
    edit->selectAll();
    edit->insert(text);
    if (button)
        child_of<QPushButton>(dialog, button)->click();
    else
        type_key(edit, key);
}

// ask_value blocks until its dialog closes, so each answer is registered with when_modal before
// the call and runs once the modal loop has started. The accepted range is 0 to 2147483647, the
// largest int. Negative numbers are refused because -1 is the Cancel result.
TEST_F(Prompts, ValuePromptTakesOnlyAWholeNumberInRangeOrTheIntervalsSeconds)
{
    TFormAsk ask;
    struct Tcase {
        std::string typed;
        int key;
        // Escape with a valid number ("77") also gives -1, but as a cancel. The error line is
        // checked only for texts the dialog refuses.
        int expected;  // -1: refused (or cancelled), the dialog left by Escape
    };
    // -1 is Cancel: no number that the field takes may share it.
    const Tcase numbers[] = {
        {" +42", Qt::Key_Return, 42},   {"0", Qt::Key_Enter, 0},        {"2147483647", Qt::Key_Return, 2147483647},
        {"-5", Qt::Key_Return, -1},     {"4294967296", Qt::Key_Return, -1}, {"4294967295", Qt::Key_Return, -1},
        {"2147483648", Qt::Key_Return, -1}, {"12ab", Qt::Key_Return, -1}, {"1e6", Qt::Key_Return, -1},
        {"1,5", Qt::Key_Return, -1},    {"", Qt::Key_Enter, -1},         {std::string(64, '1'), Qt::Key_Return, -1},
        {"77", Qt::Key_Escape, -1},
    };
    for (const Tcase& c : numbers) {
        const std::string typed = c.typed;
        // Escape closes the dialog whatever was typed, so only -1 cases typed with Return or Enter
        // should leave it open with an error line.
        const bool refused = c.expected == -1 && c.key != Qt::Key_Escape;
        when_modal([&](QWidget* dialog) {
            // Kind 0 shows the title in lb_texte and a line edit, hides the interval list, and
            // hides the error line until something is refused.
            EXPECT_EQ(child_of<QLabel>(dialog, "lb_texte")->text().toStdString(), "ACQ counter");
            EXPECT_TRUE(child_of<QLineEdit>(dialog, "ed_SNR")->isVisible());
            EXPECT_FALSE(child_of<QComboBox>(dialog, "ComboBox1")->isVisible());
            EXPECT_FALSE(child_of<QLabel>(dialog, "lb_error")->isVisible());
            answer(dialog, "ed_SNR", QString::fromStdString(typed), c.key);
            if (!refused) {
                EXPECT_FALSE(dialog->isVisible()) << typed << " was refused";
                // If the dialog stayed open, done(0) ends its loop so ask_value returns and the
                // test fails on the expectation instead of hanging.
                if (dialog->isVisible())
                    static_cast<QDialog*>(dialog)->done(0);
                return;
            }
            // Still open, naming the field, what was typed and the range.
            EXPECT_TRUE(dialog->isVisible());
            const std::string why = child_of<QLabel>(dialog, "lb_error")->text().toStdString();
            // The refusal quotes the text as typed, with its blanks and its full length, between
            // the field's title and the range. For "-5" it reads: ACQ counter: "-5" is no whole
            // number from 0 to 2147483647.
            EXPECT_EQ(why, "ACQ counter: \"" + typed + "\" is no whole number from 0 to 2147483647");
            if (typed == "-5")
                save_grab(dialog, "basic_ask_value_refused");
            // Escape ends the dialog that refused the text, so ask_value returns -1, which is the
            // expected value for every refused case.
            type_key(child_of<QLineEdit>(dialog, "ed_SNR"), Qt::Key_Escape);
        });
        // The second argument selects the kind of prompt. 0 gives the number field, and 1 (further
        // down) gives the interval list.
        EXPECT_EQ(ask.ask_value("ACQ counter", 0), c.expected) << typed;
    }
    // A refused text, then one corrected in the same dialog: the corrected one.
    when_modal([](QWidget* dialog) {
        // A refusal does not end the modal loop. The same dialog takes a second answer, and only
        // that answer is returned.
        answer(dialog, "ed_SNR", "12ab", Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        answer(dialog, "ed_SNR", "12", Qt::Key_Return);
    });
    EXPECT_EQ(ask.ask_value("ACQ counter", 0), 12);
    // Cancel returns -1 even when the field holds a valid "5". The null title is passed so that
    // this path is exercised without any text for the label.
    when_modal([](QWidget* dialog) { answer(dialog, "ed_SNR", "5", 0, "bt_Cancel"); });
    EXPECT_EQ(ask.ask_value(nullptr, 0), -1);

    when_modal([](QWidget* dialog) {
        // Kind 1 shows a list of 10 intervals with nothing selected. OK with no entry chosen
        // returns -1, the same result as Cancel.
        auto* list = child_of<QComboBox>(dialog, "ComboBox1");
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_EQ(list->count(), 10);
        save_grab(dialog, "basic_ask_interval");
        child_of<QPushButton>(dialog, "bt_OK")->click();
    });
    EXPECT_EQ(ask.ask_value("ACQ Interval", 1), -1);
    when_modal([](QWidget* dialog) {
        auto* list = child_of<QComboBox>(dialog, "ComboBox1");
        // An entry is chosen by its text and confirmed with Return in the list. "6 Hours" comes
        // back in seconds: 6 × 3600 = 21600.
        list->setCurrentIndex(list->findText("6 Hours"));
        type_key(list, Qt::Key_Return);
    });
    EXPECT_EQ(ask.ask_value("ACQ Interval", 1), 21600);
}

// Enter pressed on a button of a modal prompt: that button's answer, never
// the prompt's confirmation. A dialog left open fails and is closed.
void enter_on(QWidget* dialog, const char* button)
{
    // The key goes to the button itself, so this checks that a focused button answers Return. If
    // the dialog stays open, done(0) ends its loop so the blocking call under test still returns.
    type_key(child_of<QPushButton>(dialog, button), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible()) << button << ": Enter did nothing";
    if (dialog->isVisible())
        static_cast<QDialog*>(dialog)->done(0);
}

TEST_F(Prompts, EnterOnAFocusedButtonPressesThatButtonInEveryPrompt)
{
    TFormAsk ask;
    // A valid number is typed, but Return on Cancel must still give -1. If Return went to the
    // dialog's default confirmation, the result would be 123456.
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_SNR", "123456", 0);
        enter_on(dialog, "bt_Cancel");
    });
    EXPECT_EQ(ask.ask_value("ACQ counter", 0), -1);
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_SNR", "42", 0);
        enter_on(dialog, "bt_OK");
    });
    EXPECT_EQ(ask.ask_value("ACQ counter", 0), 42);

    // A serial number is programmed for good: Cancel must drop it.
    TFormAskSnr snr;
    // The serial number prompt returns 0 when cancelled, and the number itself after OK.
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_SNR", "123456", 0);
        enter_on(dialog, "bt_Cancel");
    });
    EXPECT_EQ(snr.ask_snr(), 0u);
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_SNR", "123456", 0);
        enter_on(dialog, "bt_OK");
    });
    EXPECT_EQ(snr.ask_snr(), 123456u);

    TFdowload_select select;
    // Each output starts at a value the dialog never writes, so any write shows up in the checks.
    uint32_t start = 7;
    uint32_t count = 7;
    uint8_t incremental = 9;
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_start_download", "4096", 0);
        enter_on(dialog, "bt_cancel");
    });
    EXPECT_FALSE(select.ask_download_range(&start, &count, &incremental));
    // Only the count is typed here. The start 4096 typed into the dialog that was cancelled above
    // is still in its field, because the same select object keeps its fields' text between
    // openings.
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_count", "10", 0);
        enter_on(dialog, "bt_range");
    });
    ASSERT_TRUE(select.ask_download_range(&start, &count, &incremental));
    EXPECT_EQ((std::vector<uint32_t>{start, count, incremental}), (std::vector<uint32_t>{4096, 10, 0}));
    // Enter in a field of this prompt chooses nothing: it has five answers.
    when_modal([](QWidget* dialog) {
        // With five buttons to choose from, Return in a field must leave the dialog open. Button1
        // then answers with incremental set to 1.
        type_key(child_of<QLineEdit>(dialog, "ed_count"), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        enter_on(dialog, "Button1");
    });
    ASSERT_TRUE(select.ask_download_range(&start, &count, &incremental));
    EXPECT_EQ(incremental, 1);

    Tcalyxo_master master;
    TFormAsk_pulse pulse(master);
    // The pulse dialog is not modal: pulse_dialog_show returns at once, so keys are sent directly
    // without when_modal. Cancel only hides it and reaches the master with no log line.
    pulse.pulse_dialog_show();
    type_key(child_of<QPushButton>(&pulse, "bt_Cancel"), Qt::Key_Return);
    EXPECT_FALSE(pulse.isVisible());
    EXPECT_TRUE(recorded::log_lines().empty());
    pulse.pulse_dialog_show();
    // Return in the serial number field does not confirm. Only OK hands the values to the master,
    // which is not connected and refuses with one error line.
    type_key(child_of<QLineEdit>(&pulse, "ed_SNR"), Qt::Key_Return);
    EXPECT_TRUE(pulse.isVisible());
    type_key(child_of<QPushButton>(&pulse, "bt_OK"), Qt::Key_Return);
    EXPECT_FALSE(pulse.isVisible());
    EXPECT_EQ(recorded::log_lines(),
              std::vector<std::string>{"ERROR : pulse meter programming not started : no logger is connected"});
    // Runs before master is destroyed at the end of the test. The other tests that build a master
    // end the same way.
    event_remove_resource(&master);
}

TEST(SerialNumberText, OnlyDigitsAfterAnOptionalSAreASerialNumber)
{
    struct Tcase {
        const char* text;
        bool accepted;
        uint32_t value;
    };
    // Accepted: one optional capital S, leading zeros, blanks around the digits, and any value up
    // to 4294967295, the largest uint32_t. Refused: a lowercase s, a letter O among the digits, a
    // sign, inner blanks, a doubled S, and any value above 4294967295.
    const Tcase cases[] = {
        {"S00701529", true, 701529}, {"701529", true, 701529},   {" 42 ", true, 42},     {"4294967295", true, 4294967295u},
        {"0", true, 0},              {"7O1529", false, 0},       {"s00701529", false, 0}, {"", false, 0},
        {"S", false, 0},             {"4294967296", false, 0},   {"-5", false, 0},        {"+5", false, 0},
        {"12 34", false, 0},         {"SS12", false, 0},         {"99999999999999999999", false, 0},
    };
    for (const Tcase& c : cases) {
        // 12345 is kept on refusal: a refused text leaves value untouched and sets why. An
        // accepted text writes value and leaves why null.
        uint32_t value = 12345;
        const char* why = nullptr;
        EXPECT_EQ(read_serial_number(c.text, &value, &why), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(why, nullptr) << c.text;
        } else {
            EXPECT_EQ(value, 12345u) << c.text;
            EXPECT_NE(why, nullptr) << c.text;
        }
    }
}

TEST_F(Prompts, SerialNumberPromptKeepsItsDialogOpenOnAWrongNumber)
{
    TFormAskSnr ask;
    when_modal([](QWidget* dialog) {
        // "7O1529" has a letter O in it, so it is refused and the dialog stays open with a reason.
        // The corrected "S00701529" then closes the dialog and returns 701529, with the S and the
        // leading zeros dropped.
        answer(dialog, "ed_SNR", "7O1529", Qt::Key_Return);
        // Still open, saying why, and nothing handed back yet.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(child_of<QLabel>(dialog, "lb_error")->text().isEmpty());
        save_grab(dialog, "basic_ask_snr_refused");
        answer(dialog, "ed_SNR", "S00701529", Qt::Key_Return);
    });
    EXPECT_EQ(ask.ask_snr(), 701529u);

    // The previous entry stays; Escape gives 0.
    when_modal([](QWidget* dialog) {
        // The next opening shows the last accepted text and no leftover error line. Escape and
        // Cancel both return 0, whatever the field holds.
        EXPECT_EQ(child_of<QLineEdit>(dialog, "ed_SNR")->text().toStdString(), "S00701529");
        EXPECT_TRUE(child_of<QLabel>(dialog, "lb_error")->text().isEmpty());
        type_key(child_of<QLineEdit>(dialog, "ed_SNR"), Qt::Key_Escape);
    });
    EXPECT_EQ(ask.ask_snr(), 0u);
    when_modal([](QWidget* dialog) { answer(dialog, "ed_SNR", "12", 0, "bt_Cancel"); });
    EXPECT_EQ(ask.ask_snr(), 0u);
}

// A field is taken only as a whole number in its range; any other text keeps
// the dialog open with a line that names the field and its range, and nothing
// is chosen. Flash addresses are unsigned 32-bit: the start takes 0 to
// 4294967295, the count of a range at most the bytes from the start (10 here)
// to the last address.
TEST_F(Prompts, DownloadFieldsTakeOnlyAWholeNumberInRange)
{
    struct Tcase {
        const char* field;
        const char* text;
        bool accepted;
        uint32_t value;
        const char* highest;  // the range's end the refusal names
    };
    // With the start fixed at 10 by the test, the largest count taken is 4294967295 − 10 =
    // 4294967285, and 4294967286 is refused naming that end. The start field alone reaches
    // 4294967295.
    const Tcase cases[] = {
        {"ed_start_download", "4096", true, 4096, ""},
        {"ed_start_download", "  +100", true, 100, ""},
        {"ed_start_download", "2147483648", true, 2147483648u, ""},
        {"ed_start_download", "4294967295", true, 4294967295u, ""},
        {"ed_start_download", "4294967296", false, 0, "4294967295"},
        {"ed_count", "4294967285", true, 4294967285u, ""},
        {"ed_count", "4294967286", false, 0, "4294967285"},
        {"ed_start_download", " \t100\t ", true, 100, ""},
    };
    // One sign before the digits, blanks only around them: the old scanner read
    // "1+2", "1 2 3", "5+", "++5", "+ 100" and "5-" as 12, 123, 5, 5, 100 and 5.
    const char* const refused_texts[] = {"12ab", "abc", "", "1e6", "1,5", "0x10", "-0", "-1", " -4096",
                                         "99999999999999999999", "1+2", "1 2 3", "5+", "++5", "+ 100", "5-",
                                         "-"};
    std::vector<Tcase> all(std::begin(cases), std::end(cases));
    // Each refused text is tried in both fields, each with the end of its own range that the
    // refusal must name.
    for (const char* text : refused_texts) {
        all.push_back({"ed_start_download", text, false, 0, "4294967295"});
        all.push_back({"ed_count", text, false, 0, "4294967285"});
    }
    for (const Tcase& c : all) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        // A fresh dialog for each case, so no text left from an earlier case is in the fields.
        TFdowload_select select;
        uint32_t start = 7;
        uint32_t count = 7;
        bool refused = false;
        when_modal([&](QWidget* dialog) {
            // Valid values are typed in both fields first, so the field under test is the only one
            // that can be wrong. A start of 10 gives the count its bound of 4294967285.
            answer(dialog, "ed_start_download", "10", 0);
            answer(dialog, "ed_count", "20", 0);
            // The start alone with "up to the end", the count with "Range".
            const bool count_field = c.field == std::string("ed_count");
            answer(dialog, c.field, c.text, 0, count_field ? "bt_range" : "bt_up_to");
            // A closed dialog means the text was accepted. An open one means it was refused and
            // must say why.
            if (!dialog->isVisible())
                return;
            refused = true;
            const std::string line = child_of<QLabel>(dialog, "lb_error")->text().toStdString();
            // The line must name the field's label ("Count" or "Start Address") and end its range
            // with " to " followed by the highest value.
            EXPECT_NE(line.find(c.field == std::string("ed_count") ? "Count" : "Start Address"), std::string::npos)
                << line;
            EXPECT_NE(line.find(std::string(" to ") + c.highest), std::string::npos) << line;
            // Cancelling makes ask_download_range return false, which is the expected result for
            // every refused case.
            child_of<QPushButton>(dialog, "bt_cancel")->click();
        });
        // A null incremental pointer is passed on purpose, to show that the function accepts it.
        EXPECT_EQ(select.ask_download_range(&start, &count, nullptr), c.accepted);
        EXPECT_EQ(refused, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(c.field == std::string("ed_count") ? count : start, c.value);
        }
    }
}

TEST_F(Prompts, DownloadPromptGivesEachButtonsChoiceAndRefusesNegativeFields)
{
    TFdowload_select select;
    uint32_t start = 7;
    uint32_t count = 7;
    uint8_t incremental = 9;
    when_modal([](QWidget* dialog) {
        // Range hands back both fields as typed, with incremental 0.
        answer(dialog, "ed_start_download", "4096", 0);
        answer(dialog, "ed_count", "100", 0, "bt_range");
    });
    ASSERT_TRUE(select.ask_download_range(&start, &count, &incremental));
    EXPECT_EQ(start, 4096u);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(incremental, 0);

    // Button1 writes 0 for both start and count, although the fields still hold 4096 and 100, and
    // sets incremental to 1.
    when_modal([](QWidget* dialog) { child_of<QPushButton>(dialog, "Button1")->click(); });
    ASSERT_TRUE(select.ask_download_range(&start, &count, &incremental));
    EXPECT_EQ((std::vector<uint32_t>{start, count, incremental}), (std::vector<uint32_t>{0, 0, 1}));

    // set_download_start fills the start field before the dialog opens. "up to the end" then
    // returns that start with a count of 0.
    select.set_download_start(8192);
    when_modal([](QWidget* dialog) {
        EXPECT_EQ(child_of<QLineEdit>(dialog, "ed_start_download")->text().toStdString(), "8192");
        child_of<QPushButton>(dialog, "bt_up_to")->click();
    });
    ASSERT_TRUE(select.ask_download_range(&start, &count, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{start, count}), (std::vector<uint32_t>{8192, 0}));

    // bt_all returns 0 in all three outputs.
    when_modal([](QWidget* dialog) { child_of<QPushButton>(dialog, "bt_all")->click(); });
    ASSERT_TRUE(select.ask_download_range(&start, &count, &incremental));
    EXPECT_EQ((std::vector<uint32_t>{start, count, incremental}), (std::vector<uint32_t>{0, 0, 0}));

    // A negative count would reach the master as 4294967295 bytes.
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_start_download", "10", 0);
        // "-1" must be refused in the count, and "-4096" in the start. The same dialog takes both
        // attempts, each naming its field.
        answer(dialog, "ed_count", "-1", 0, "bt_range");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_NE(child_of<QLabel>(dialog, "lb_error")->text().toStdString().find("Count"), std::string::npos);
        answer(dialog, "ed_start_download", "-4096", 0, "bt_up_to");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_NE(child_of<QLabel>(dialog, "lb_error")->text().toStdString().find("Start Address"),
                  std::string::npos);
        save_grab(dialog, "basic_download_select_refused");
        type_key(child_of<QLineEdit>(dialog, "ed_count"), Qt::Key_Escape);
    });
    // After Escape the function returns false, but it still writes the last confirmed choice
    // (bt_all's 0, 0, 0) over the 5s.
    start = count = 5;
    // Cancelled: false, with the last confirmed choice written.
    EXPECT_FALSE(select.ask_download_range(&start, &count, &incremental));
    EXPECT_EQ((std::vector<uint32_t>{start, count, incremental}), (std::vector<uint32_t>{0, 0, 0}));
    when_modal([](QWidget* dialog) { child_of<QPushButton>(dialog, "bt_cancel")->click(); });
    // With all outputs null, a cancelled prompt still returns false.
    EXPECT_FALSE(select.ask_download_range(nullptr, nullptr, nullptr));
}

TEST_F(Prompts, PulseDialogTakesTheWeightsAndProgramsOnlyWhenTheMasterStarts)
{
    Tcalyxo_master master;
    TFormAsk_pulse pulse(master);
    auto* weight = child_of<QComboBox>(&pulse, "cb_weight");
    EXPECT_EQ(pulse.windowTitle().toStdString(), "Compteur \xC3\xA0 impulsion");
    struct Tcase {
        const char* text;
        int entry;
    };
    // Index 2 sets the weight list by numeric value, not by characters. "0.01" and "0.010000" both
    // select entry 2, and "2.000000" and "1" both give entry 0.
    for (const Tcase& c : {Tcase{"0.010000", 2}, Tcase{"2.000000", 0}, Tcase{"0.100000", 1}, Tcase{"1", 0},
                           Tcase{"0.01", 2}}) {
        pulse.pulse_dialog_set(2, c.text);
        EXPECT_EQ(weight->currentIndex(), c.entry) << c.text;
    }
    // A null text, or an index other than the three used here, leaves the weight selection where
    // it was (entry 2).
    pulse.pulse_dialog_set(2, nullptr);
    pulse.pulse_dialog_set(7, "0.1");
    EXPECT_EQ(weight->currentIndex(), 2);

    // A serial number that is no number is refused in the dialog, which stays
    // open: «7O1529» would be programmed as 7.
    pulse.pulse_dialog_show();
    for (const char* wrong : {"7O1529", "", "12 34", "-5", "4294967296"}) {
        // Index 1 fills the serial number field. Each wrong text must keep the dialog visible with
        // a reason and must log nothing, so the master is never asked to program.
        pulse.pulse_dialog_set(1, wrong);
        child_of<QPushButton>(&pulse, "bt_OK")->click();
        EXPECT_TRUE(pulse.isVisible()) << wrong;
        EXPECT_FALSE(child_of<QLabel>(&pulse, "lb_error")->text().isEmpty()) << wrong;
        EXPECT_TRUE(recorded::log_lines().empty()) << wrong;
    }
    save_grab(&pulse, "basic_pulse_dialog_refused");
    // The dialog is not modal, so it is hidden by hand before it is shown again.
    pulse.hide();

    // Not connected: the master refuses, and the log says so instead of
    // claiming the meter was programmed.
    pulse.pulse_dialog_set(1, "1234");
    // Index 0 fills the index field. Entry 1 of the weight list is 0.1, as the log line and
    // master.pulse_weight below show.
    pulse.pulse_dialog_set(0, "0.29");
    weight->setCurrentIndex(1);
    pulse.pulse_dialog_show();
    save_grab(&pulse, "basic_pulse_dialog");
    child_of<QPushButton>(&pulse, "bt_OK")->click();
    EXPECT_FALSE(pulse.isVisible());
    EXPECT_EQ(recorded::log_lines(),
              std::vector<std::string>{"ERROR : pulse meter programming not started : no logger is connected"});

    // Connected and idle: the write starts and is logged with its values.
    Tmodule_resource module;
    // Attaching a module and marking the link connected makes the master accept the write. It then
    // holds the serial number, weight and index value it was given.
    master.module = &module;
    master.link_state = Tcalyxo_master::LINK_CONNECTED;
    recorded::clear_log();
    pulse.pulse_dialog_show();
    child_of<QPushButton>(&pulse, "bt_OK")->click();
    EXPECT_TRUE(recorded::log_contains("INFO  : Programming pulse meter SNR=1234 index=0.290000, weight=0.100000"));
    EXPECT_FLOAT_EQ(master.pulse_weight, 0.1f);
    EXPECT_EQ(master.pulse_snr, 1234u);
    EXPECT_EQ(master.pulse_index_value, 3u);

    // Busy now: refused, and said why.
    recorded::clear_log();
    // The write started above leaves the master busy, so the next OK is refused with its own
    // reason.
    child_of<QPushButton>(&pulse, "bt_OK")->click();
    EXPECT_EQ(recorded::log_lines(),
              std::vector<std::string>{"ERROR : pulse meter programming not started : an operation is running"});

    // Cancel and Escape only hide.
    pulse.pulse_dialog_show();
    // Escape in a field and Cancel both only hide the dialog.
    type_key(child_of<QLineEdit>(&pulse, "ed_SNR"), Qt::Key_Escape);
    EXPECT_FALSE(pulse.isVisible());
    pulse.pulse_dialog_show();
    child_of<QPushButton>(&pulse, "bt_Cancel")->click();
    EXPECT_FALSE(pulse.isVisible());
    event_remove_resource(&master);
    // module is declared after master and is destroyed before it, so the pointer is cleared before
    // master outlives the module it points to.
    master.module = nullptr;
}


// A dialog's refusal or message shows whole: every wrapped line inside the
// label, the label inside its window, the window on a 1366 x 768 screen.
void expect_shown_whole(const QLabel* label)
{
    const std::string text = label->text().toStdString();
    EXPECT_TRUE(label->isVisible()) << text;
    // heightForWidth at the label's current width is the height its wrapped text needs. If it is
    // no more than the actual height, no wrapped line is cut off.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << text;
    const QWidget* window = label->window();
    // Label geometry is relative to its parent. Checking it against the window's own rectangle
    // assumes the label sits directly in the window.
    EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(label->geometry())) << text;
    EXPECT_LE(window->width(), 1366) << text;
    EXPECT_LE(window->height(), 768) << text;
}

TEST_F(Prompts, EveryRefusalAndMessageShowsWholeInItsDialog)
{
    TFormAskSnr snr;
    when_modal([](QWidget* dialog) {
        // An empty serial number gives a reason that explains the expected form rather than
        // quoting the empty text.
        answer(dialog, "ed_SNR", "", Qt::Key_Return);
        ASSERT_TRUE(dialog->isVisible());
        auto* line = child_of<QLabel>(dialog, "lb_error");
        EXPECT_EQ(line->text().toStdString(), "Type the serial number in digits (an S before them is allowed).");
        expect_shown_whole(line);
        save_grab(dialog, "basic_ask_snr_refusal_whole");
        type_key(child_of<QLineEdit>(dialog, "ed_SNR"), Qt::Key_Escape);
    });
    snr.ask_snr();

    TFormAsk ask;
    when_modal([](QWidget* dialog) {
        // 120 digits make the refusal quote a very long text, which must still wrap inside the
        // dialog.
        answer(dialog, "ed_SNR", QString(120, '7'), Qt::Key_Return);
        ASSERT_TRUE(dialog->isVisible());
        expect_shown_whole(child_of<QLabel>(dialog, "lb_error"));
        save_grab(dialog, "basic_ask_value_refusal_whole");
        type_key(child_of<QLineEdit>(dialog, "ed_SNR"), Qt::Key_Escape);
    });
    ask.ask_value("ACQ counter", 0);

    TFdowload_select select;
    when_modal([](QWidget* dialog) {
        answer(dialog, "ed_count", "99999999999999999999", 0, "bt_range");
        ASSERT_TRUE(dialog->isVisible());
        expect_shown_whole(child_of<QLabel>(dialog, "lb_error"));
        child_of<QPushButton>(dialog, "bt_cancel")->click();
    });
    select.ask_download_range(nullptr, nullptr, nullptr);

    Tcalyxo_master master;
    TFormAsk_pulse pulse(master);
    pulse.pulse_dialog_show();
    pulse.pulse_dialog_set(1, "1234");
    // A 14-digit index value is refused, so the pulse dialog stays open and its reason is shown.
    pulse.pulse_dialog_set(0, "99999999999999");
    child_of<QPushButton>(&pulse, "bt_OK")->click();
    ASSERT_TRUE(pulse.isVisible());
    expect_shown_whole(child_of<QLabel>(&pulse, "lb_error"));
    pulse.hide();

    // The pending and progress windows' messages, as long as the master sends them.
    TFpending pending(master);
    // These texts are the pending and progress messages as the master sends them. Each must fit in
    // its window's Label1.
    pending.pending_set_text("Please wait while making acquisitions. This can be long (>1min)");
    pending.pending_show();
    expect_shown_whole(child_of<QLabel>(&pending, "Label1"));
    pending.pending_hide();
    TFprogress progress(master);
    progress.progress_set_text("INFO    : Downloading 4194304 bytes, please wait. Minimum required time is 5242 sec");
    progress.progress_show();
    expect_shown_whole(child_of<QLabel>(&progress, "Label1"));
    progress.progress_hide();
}

}  // namespace
