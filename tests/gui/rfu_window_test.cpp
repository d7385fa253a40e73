// The firmware update window, headless: file choice and error boxes answered
// through the recording dialog seam, widgets found by their names.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <string>

#include <sys/stat.h>

#include "link/calyxo_master.h"
#include "link/firmware_update.h"
#include "platform/widgets/recording_dialogs.h"
#include "programs/basic/wrfu.h"
#include "tests/gui/qt_application.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives the firmware update form headless, through its buttons and its rfu_* callbacks, and
// checks widgets looked up by object name. Each test builds a fresh fixture. The recording dialogs
// answer file choices from file_answers and collect every message box in boxes. A temporary folder
// holds the firmware files. The form sits on a Tfirmware_update whose master has no module
// resource, so programming stops before anything is sent. Clicking bt_load with no queued answer
// acts as a cancelled dialog.
const char* const read_error = "Erreur de lecture du fichier de firmware ! Voir log";

// Builds a small firmware document that the loader accepts: one LINE and one CHECK, repeated in
// both the RFU and FIRMWARE sections. Loading it leaves update.loaded() true.
std::string sound_file()
{
    const std::string line = "<LINE address=\"0\" data=\"00112233445566778899AABBCCDDEEFF\"/>";
    const std::string check = "<CHECK address=\"0\" value=\"1\"/>";
    const std::string lists = "<DATA>" + line + "</DATA><CRC>" + check + "</CRC>";
    return "<F><RFU>" + lists + "</RFU><FIRMWARE>" + lists + "</FIRMWARE></F>";
}

class RfuWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_qt_application(); }

    // Uses EXPECT rather than ASSERT because ASSERT macros only work in void functions. A missing
    // widget is recorded as a failure carrying its name, and nullptr is still returned.
    template <class T>
    T* child(const char* name)
    {
        T* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The path is queued before the click so that the file dialog opened by bt_load takes it as
    // its answer.
    void loadThroughDialog(const std::string& path)
    {
        dialogs.file_answers.push_back(path);
        child<QPushButton>("bt_load")->click();
    }

    bool buttonsEnabled()
    {
        return child<QPushButton>("bt_load")->isEnabled() && child<QPushButton>("bt_program")->isEnabled();
    }

    Trecording_dialogs dialogs;
    Ttemp_dir folder;
    // No module resource: every REDP request is refused.
    Tcalyxo_master master;
    // Members are built in declaration order, and master, update and form each take a reference to
    // the one before. That order must be kept.
    Tfirmware_update update{master};
    TFormrfu form{update};
};

// Checks the designed captions, the 100-step progress bar and the read-only log. It also checks
// that Timer1 is idle before any rfu_wait.
TEST_F(RfuWindow, StartsAsDesigned)
{
    EXPECT_EQ(form.windowTitle().toStdString(), "RFU - Remote Firmware Update");
    EXPECT_EQ(child<QPushButton>("bt_load")->text().toStdString(), "Load File");
    EXPECT_EQ(child<QPushButton>("bt_program")->text().toStdString(), "Program");
    EXPECT_EQ(child<QLabel>("Label1")->text().toStdString(), "<file name>");
    EXPECT_EQ(child<QLabel>("Label2")->text().toStdString(), "<progress>");
    EXPECT_EQ(child<QProgressBar>("ProgressBar1")->maximum(), 100);
    EXPECT_TRUE(child<QPlainTextEdit>("Memo1")->isReadOnly());
    EXPECT_FALSE(child<QTimer>("Timer1")->isActive());
}

TEST_F(RfuWindow, LoadShowsThePathAndAnUnreadableFileGivesTheErrorBox)
{
    // This is well-formed XML with no LINE or CHECK, so reading succeeds but the content is
    // refused.
    const std::string bad = folder.file("bad.xml");
    ASSERT_TRUE(write_file_bytes(bad, "<F><RFU><DATA/></RFU></F>"));
    loadThroughDialog(bad);
    // Label1 shows the chosen path even when loading fails.
    EXPECT_EQ(child<QLabel>("Label1")->text().toStdString(), bad);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The box text is the read_error prefix, a newline, then the path and the reason.
    EXPECT_EQ(dialogs.boxes[0].text, std::string(read_error) + "\n" + bad + " : son contenu est refus\xC3\xA9");
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);

    // A FIFO is refused at once with its reason, never waited on.
    const std::string fifo = folder.file("fifo.xml");
    // mkfifo returns 0 on success. Opening the FIFO for reading would block, so the expected box
    // shows it is refused before any open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    loadThroughDialog(fifo);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text,
              std::string(read_error) + "\n" + fifo + " : c'est un FIFO, pas un fichier ordinaire");

    const std::string good = folder.file("good.xml");
    ASSERT_TRUE(write_file_bytes(good, sound_file()));
    loadThroughDialog(good);
    // The successful load adds no box to the two from the failures.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_TRUE(update.loaded());

    // A cancelled dialog changes nothing.
    child<QPushButton>("bt_load")->click();
    EXPECT_EQ(child<QLabel>("Label1")->text().toStdString(), good);
    EXPECT_TRUE(update.loaded());
}

TEST_F(RfuWindow, FailedStartShowsTheErrorAndEnablesTheButtonsAgain)
{
    // The first case runs with nothing loaded. The second loads good.xml, which then stays loaded
    // for any later case, so the unloaded case must come first.
    struct Tcase {
        bool load_sound_file;
        const char* error;
    };
    const Tcase cases[] = {
        {false, "ERROR : no valid firmware file loaded, nothing programmed"},
        {true, "ERROR : firmware update : the logger link is busy, request not sent"},
    };
    for (const Tcase& c : cases) {
        // Boxes from the previous case are cleared so that each case expects exactly one.
        dialogs.boxes.clear();
        if (c.load_sound_file) {
            ASSERT_TRUE(write_file_bytes(folder.file("good.xml"), sound_file()));
            loadThroughDialog(folder.file("good.xml"));
        }
        // Either way, the failure returns the update to state 0. It shows the error in one box,
        // re-enables both buttons and appends the same text to Memo1.
        child<QPushButton>("bt_program")->click();
        EXPECT_EQ(update.state(), 0u);
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.error;
        EXPECT_EQ(dialogs.boxes[0].text, c.error);
        EXPECT_TRUE(buttonsEnabled());
        EXPECT_NE(child<QPlainTextEdit>("Memo1")->toPlainText().toStdString().find(c.error), std::string::npos);
    }
}

TEST_F(RfuWindow, ProgressLinesAndTimer)
{
    // A first argument of 2 sets the total: the label resets to 0 of 40 and the bar's maximum
    // becomes 40. A first argument of 1 then moves the current value, as in 12 / 40.
    form.rfu_progress(2, 40);
    EXPECT_EQ(child<QLabel>("Label2")->text().toStdString(), "0 / 40");
    EXPECT_EQ(child<QProgressBar>("ProgressBar1")->maximum(), 40);
    form.rfu_progress(1, 12);
    EXPECT_EQ(child<QLabel>("Label2")->text().toStdString(), "12 / 40");
    EXPECT_EQ(child<QProgressBar>("ProgressBar1")->value(), 12);

    form.rfu_log("- Start");
    form.rfu_log("- Send RFU Data");
    EXPECT_EQ(child<QPlainTextEdit>("Memo1")->toPlainText().toStdString(), "- Start\n- Send RFU Data");
    // A null line clears the log instead of appending.
    form.rfu_log(nullptr);
    EXPECT_TRUE(child<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());

    // rfu_wait starts Timer1 with the given interval in milliseconds. Calling the timeout handler
    // directly shows it stops the timer after one firing.
    form.rfu_wait(4000);
    QTimer* timer = child<QTimer>("Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 4000);
    form.Timer1Timer();
    EXPECT_FALSE(timer->isActive());
    // A failed update's wait does not fire into the next update.
    form.rfu_wait(2500);
    ASSERT_TRUE(timer->isActive());
    form.rfu_failed("ERROR : firmware update : no answer from the logger");
    EXPECT_FALSE(timer->isActive());

    // Disabling one button first shows that rfu_show re-enables both and makes the form visible.
    child<QPushButton>("bt_program")->setEnabled(false);
    form.rfu_show();
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
