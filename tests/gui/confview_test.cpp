/*
 * Tests the configuration viewer's main window and the page-block builder behind it, using
 * GoogleTest and Qt. Each fixture test gets a fresh window inside a temporary working folder. A
 * recording dialogs handler answers the file dialogs, records every message box and holds the
 * clipboard. A test loads setup XML through the load action, through load_setup_file or by a drop.
 * It then reads back, per tab, the XML memo, the hex command, and the size and checksum labels. It
 * also checks what the save action leaves in eeprom_data.bin, including when the load, the file
 * kind or the disk fails. The last test builds blocks straight from an image that no setup file
 * compiles to.
 */
#include "programs/confview/wmain_config_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/log.h"
#include "platform/widgets/recording_dialogs.h"
#include "tests/gui/qt_application.h"
#include "tests/support/fifo_with_reader.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/linked_file.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"
#include "programs/confview/configuration_block.h"
#include "programs/confview/tab_rows.h"
#include "tests/ui/window_grab.h"
#include "platform/widgets/log_memo.h"

namespace {

// Page 0: SYSCTRL 84 01 01 00 65, page 1: ACQ_INTERVAL0 85 00 00 02 58, each closed by FF.
const char two_blocks[] =
    "<SETUP><STATIONS><STATION id=\"12\">"
    "<CONFIGURATION value=\"0\"><SYSCTRL acq_enabled=\"ON\" gsm_enabled=\"on\" time_zone=\"101\"/></CONFIGURATION>"
    "<CONFIGURATION value=\"1\"><ACQ_INTERVAL0 value=\"600\"/></CONFIGURATION>"
    "</STATION></STATIONS></SETUP>";

// Start of every read-failure box: the box goes on with a newline, the path, " : " and the reason.
const char read_error[] = "Erreur lors de la lecture du fichier";
// The whole text of the box for a configuration that does not fit.
const char too_large[] = "Fichier de configuration trop grand";
// Reason given after the path when the XML holds no station to compile.
const char no_station[] = "no STATIONS/STATION, not a setup file";
// Start of every failed-save box; the literal is split after the hex escape because a following
// 'c' is itself a hex digit and would extend the escape.
const char save_error[] = "Erreur lors de l'\xC3\xA9" "criture du fichier eeprom_data.bin";

// A window in a working folder of its own, every box and file dialog answered
// by the recording handler; the log is recorded, as the program drops it.
class ConfigurationView : public ::testing::Test {
protected:
    // The working folder moves into the temporary folder before the window is built, because the
    // save writes eeprom_data.bin relative to it. The log is cleared after construction, so lines
    // written while the window is built count in no test.
    void SetUp() override
    {
        // Widgets need a Qt application object to exist before the first one is made.
        ensure_qt_application();
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        window = std::make_unique<TFmain>();
        recorded::clear_log();
    }
    // The window goes before the old working folder comes back. The members are destroyed in
    // reverse order, so the temporary folder and the dialogs handler outlive the window.
    void TearDown() override
    {
        window.reset();
        std::filesystem::current_path(previous_dir);
    }

    // Finds a child by object name; a missing one counts as a test failure and comes back null.
    template <typename T>
    T* widget(const char* name)
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Memo fields are plain-text edits and the other fields are labels, so the edit lookup is
    // tried first. A name that is neither fails through widget and gives an empty string.
    std::string text(const char* name)
    {
        if (QPlainTextEdit* memo = window->findChild<QPlainTextEdit*>(QLatin1String(name)))
            return memo->toPlainText().toStdString();
        QLabel* label = widget<QLabel>(name);
        return label ? label->text().toStdString() : std::string();
    }
    // Writes the content to a file in the temporary folder and returns its full path, for the
    // window or the dialog answers.
    std::string setup_file(const std::string& name, const std::string& content)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(write_file_bytes(path, content));
        return path;
    }
    void select_tab(int index) { widget<Ttab_rows>("TabControl1")->setCurrentIndex(index); }
    void trigger(const char* action) { widget<QAction>(action)->trigger(); }
    // The four fields of the current tab are empty, as before any load or after a failed one.
    void expect_nothing_shown()
    {
        EXPECT_EQ(text("memo0"), "");
        EXPECT_EQ(text("memo1"), "");
        EXPECT_EQ(text("lb_size"), "");
        EXPECT_EQ(text("lb_cs"), "");
    }

    // Declared first so it is destroyed last, after the window that may still hold files in it.
    Ttemp_dir dir;
    // Empty file_answers act as a cancelled file dialog; boxes and file_dialogs keep every call in
    // order.
    Trecording_dialogs dialogs;
    std::filesystem::path previous_dir;
    std::unique_ptr<TFmain> window;
};

TEST_F(ConfigurationView, StartsEmptyWithItsCaptionAndSevenTabs)
{
    // The caption is compared whole.
    EXPECT_EQ(window->windowTitle().toStdString(), "Calyxo Configuration View 32 - 480315_j01");
    Ttab_rows* tabs = widget<Ttab_rows>("TabControl1");
    ASSERT_NE(tabs, nullptr);
    // Seven tabs, numbered 0 to 6.
    ASSERT_EQ(tabs->count(), 7);
    EXPECT_EQ(tabs->tabText(6).toStdString(), "Configuration #6");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(text("Label1"), "Configuration #0");
    EXPECT_EQ(widget<QAction>("LoadXMLsetup1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    expect_nothing_shown();
}

TEST_F(ConfigurationView, LoadedBlocksShowTheirXmlCommandSizeAndChecksumPerTab)
{
    // The one queued answer is the path the open dialog returns.
    dialogs.file_answers = {setup_file("setup.xml", two_blocks)};
    trigger("LoadXMLsetup1");
    ASSERT_EQ(dialogs.file_dialogs.size(), 1u);
    EXPECT_EQ(dialogs.file_dialogs[0].mode, Tfile_dialog_mode::open);
    // The filter string holds pairs of a description and a pattern, separated by pipes.
    EXPECT_EQ(dialogs.file_dialogs[0].filter, "XML files (.xml)|*.xml|All files|*.*");
    EXPECT_EQ(dialogs.file_dialogs[0].default_extension, "xml");
    EXPECT_TRUE(dialogs.boxes.empty());

    // Tab 0 is shown after the load.
    EXPECT_EQ(text("memo1"), "7F07008401010065FF");
    // Seven bytes: the page byte 00 plus 84 01 01 00 65 FF, as the length byte 07 after 7F says.
    EXPECT_EQ(text("lb_size"), "7 bytes");
    // The checksum is 0x84+0x01+0x01+0x00+0x65+0xFF = 490, and 490 modulo 256 is 234, or 0xEA.
    EXPECT_EQ(text("lb_cs"), "234 (xea)");
    EXPECT_NE(text("memo0").find("SYSCTRL"), std::string::npos);

    select_tab(1);
    EXPECT_EQ(text("Label1"), "Configuration #1");
    EXPECT_EQ(text("memo1"), "7F07018500000258FF");
    EXPECT_EQ(text("lb_size"), "7 bytes");
    // The checksum is 0x85+0x00+0x00+0x02+0x58+0xFF = 478, and 478 modulo 256 is 222. Counting the
    // page byte 01 would give 223, so that byte is not in the sum.
    EXPECT_EQ(text("lb_cs"), "222 (xde)");
    const std::string xml = text("memo0");
    EXPECT_NE(xml.find("CONFIGURATION"), std::string::npos);
    EXPECT_NE(xml.find("ACQ_INTERVAL0"), std::string::npos);
    EXPECT_NE(xml.find("600"), std::string::npos);
    EXPECT_EQ(xml.find("SYSCTRL"), std::string::npos);
    // Switching tabs puts the cursor at the start, so the XML shows from its top.
    EXPECT_EQ(widget<QPlainTextEdit>("memo0")->textCursor().position(), 0);

    // Tab 3 has no block in this file. It shows no command, 0 bytes and a checksum of 255.
    select_tab(3);
    EXPECT_EQ(text("Label1"), "Configuration #3");
    EXPECT_EQ(text("memo0"), "");
    EXPECT_EQ(text("memo1"), "");
    EXPECT_EQ(text("lb_size"), "0 bytes");
    EXPECT_EQ(text("lb_cs"), "255 (xff)");

    // A cancelled dialog loads nothing and keeps what is shown.
    select_tab(1);
    // The queue of answers is empty now, so this dialog counts as cancelled.
    trigger("LoadXMLsetup1");
    EXPECT_EQ(text("memo1"), "7F07018500000258FF");
}

TEST_F(ConfigurationView, SetupWithoutStationsIsCompiledFromItsRoot)
{
    // A file whose root is STATION, with no SETUP/STATIONS around it, still compiles.
    window->load_setup_file(setup_file("station.xml",
        "<STATION id=\"3\"><CONFIGURATION value=\"1\"><ACQ_INTERVAL0 value=\"600\"/></CONFIGURATION></STATION>")
                                .c_str());
    select_tab(1);
    EXPECT_EQ(text("memo1"), "7F07018500000258FF");
    EXPECT_NE(text("memo0").find("ACQ_INTERVAL0"), std::string::npos);
}

TEST_F(ConfigurationView, CopyPutsTheCommandTextOnTheClipboard)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    select_tab(1);
    // Button1 copies the current tab's command text.
    widget<QPushButton>("Button1")->click();
    EXPECT_EQ(dialogs.clipboard, "7F07018500000258FF");
}

TEST_F(ConfigurationView, DroppedFilesLoadInOrderAndTheLastStaysShown)
{
    const std::string first = setup_file("first.xml", two_blocks);
    const std::string second = setup_file("second.xml",
        "<SETUP><STATIONS><STATION><CONFIGURATION value=\"0\"><GSM_INTERVAL value=\"3600\"/>"
        "</CONFIGURATION></STATION></STATIONS></SETUP>");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)), QUrl(QStringLiteral("https://example.org/x.xml")),
                  QUrl::fromLocalFile(QString::fromStdString(second))});

    // The enter event has to be accepted for the window to take part in the drop that follows.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);

    EXPECT_TRUE(dialogs.boxes.empty());
    // Page 0 now holds only the second file, GSM_INTERVAL 3600 = 0x0E10, so the last file replaced
    // the first one whole; tab 1 is empty again.
    EXPECT_EQ(text("memo1"), "7F07008600000E10FF");
    select_tab(1);
    EXPECT_EQ(text("lb_size"), "0 bytes");
}

// Before any load the image is all erased bytes: a save then would replace
// the technician's image with nothing.
TEST_F(ConfigurationView, SaveBeforeAnyLoadKeepsTheImageInTheFolderAndSaysWhy)
{
    // A 2048-byte image, eight 256-byte pages of erased FF, with one block in page 0.
    std::string good(2048, '\xFF');
    good.replace(0, 6, std::string("\x84\x01\x01\x00\x65\xFF", 6));
    ASSERT_TRUE(write_file_bytes(dir.file("eeprom_data.bin"), good));
    trigger("Savetoeepromdatabin1");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
    // The literal is split after the escape that precedes 'c', for the same hex-digit reason as
    // save_error.
    EXPECT_EQ(dialogs.boxes[0].text, "Rien n'a \xC3\xA9t\xC3\xA9 \xC3\xA9" "crit dans eeprom_data.bin : aucun fichier de "
                                     "configuration n'est charg\xC3\xA9.");
    // The image in the folder is left byte for byte as it was.
    EXPECT_EQ(read_file_bytes(dir.file("eeprom_data.bin")), good);
    expect_grab(window.get(), "confview_save_before_load");
}

// Something that is no file where the image goes is refused before it is
// opened, and named; a FIFO with a reader would otherwise take the image.
TEST_F(ConfigurationView, SaveRefusesAFifoOrADeviceWhereTheImageGoes)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    const std::string image = dir.file("eeprom_data.bin");
    {
        // The image path is a FIFO with a reader on it while this block runs.
        const Tfifo_with_reader fifo(image);
        ASSERT_TRUE(fifo.made());
        trigger("Savetoeepromdatabin1");
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, std::string(save_error) + "\nc'est un FIFO, pas un fichier ordinaire");
        // The save is refused before anything reaches the FIFO.
        EXPECT_TRUE(fifo.untouched()) << "the image went into the FIFO";
    }
    // Filled by the lstat below.
    struct stat info {};

    // The FIFO is replaced by a link to a device, a second kind of file that is not ordinary.
    ASSERT_EQ(unlink(image.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", image.c_str()), 0);
    trigger("Savetoeepromdatabin1");
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text,
              std::string(save_error) + "\nc'est un p\xC3\xA9riph\xC3\xA9rique, pas un fichier ordinaire");
    ASSERT_EQ(lstat(image.c_str(), &info), 0);
    // The link itself stays where it was and is not replaced by a regular file.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ConfigurationView, SaveWritesPagesZeroToSevenAs2048Bytes)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    trigger("Savetoeepromdatabin1");
    EXPECT_TRUE(dialogs.boxes.empty());
    const std::string image = read_file_bytes(dir.file("eeprom_data.bin"));
    // Pages 0 to 7 at 256 bytes each make 2048.
    ASSERT_EQ(image.size(), 2048u);
    EXPECT_EQ(image.substr(0, 6), std::string("\x84\x01\x01\x00\x65\xFF", 6));
    // The rest of page 0, offsets 6 to 255, stays erased.
    EXPECT_EQ(image.substr(6, 250), std::string(250, '\xFF'));
    // Page 1 starts at offset 256.
    EXPECT_EQ(image.substr(256, 6), std::string("\x85\x00\x00\x02\x58\xFF", 6));
    EXPECT_EQ(image.substr(262), std::string(2048 - 262, '\xFF'));
}

TEST_F(ConfigurationView, FailedSaveShowsItsBoxAndKeepsTheExistingFile)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    // An existing image that a failed save must leave in place.
    ASSERT_TRUE(write_file_bytes(dir.file("eeprom_data.bin"), "previous image"));
    {
        // A disk that takes half the image.
        Tfile_size_limit full(1024);
        ASSERT_TRUE(full.applied());
        trigger("Savetoeepromdatabin1");
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // rfind with position 0 tests whether the text starts with save_error.
    EXPECT_EQ(dialogs.boxes[0].text.rfind(save_error, 0), 0u) << dialogs.boxes[0].text;
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
    EXPECT_EQ(read_file_bytes(dir.file("eeprom_data.bin")), "previous image");

    // A rename that fails leaves no temporary file behind.
    std::filesystem::remove(dir.file("eeprom_data.bin"));
    // A directory where the image goes, with a child in it, so the final rename onto that name
    // fails.
    std::filesystem::create_directories(dir.file("eeprom_data.bin/keep"));
    trigger("Savetoeepromdatabin1");
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text.rfind(save_error, 0), 0u) << dialogs.boxes[1].text;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("eeprom_data.bin/keep")));
    // No leftover file named eeprom_data.bin followed by a suffix stays in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("eeprom_data.bin."), std::string::npos) << entry.path();
}

// The image file of the working folder as a link to a private image kept
// elsewhere: that image gets the pages, the link and the mode stay; a failed
// save changes neither.
TEST_F(ConfigurationView, SaveThroughALinkWritesTheImageBehindItAndKeepsTheLinkAndItsMode)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    // The link and the image it points to are set up under the temporary folder.
    Tlinked_file linked(dir.path(), "eeprom_data.bin", "previous image");
    ASSERT_TRUE(linked.made());
    // The window saves relative to the working folder, so from here eeprom_data.bin is the link.
    std::filesystem::current_path(dir.file("links"));
    {
        Tfile_size_limit full(1024);
        ASSERT_TRUE(full.applied());
        trigger("Savetoeepromdatabin1");
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The failed save left the image behind the link unchanged.
    EXPECT_EQ(linked.changed(), "");
    trigger("Savetoeepromdatabin1");
    // The second save, with no limit on the file size, raises no new box.
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    // The link still exists and still points to the same image.
    EXPECT_EQ(linked.lost(), "");
    const std::string image = read_file_bytes(linked.file());
    ASSERT_EQ(image.size(), 2048u);
    EXPECT_EQ(image.substr(0, 6), std::string("\x84\x01\x01\x00\x65\xFF", 6));
}

TEST_F(ConfigurationView, UnreadableFilesShowTheReadBoxAndEmptyTheTabs)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    select_tab(1);
    ASSERT_EQ(text("lb_size"), "7 bytes");

    // The box names the file and says why, whatever kind of file it is.
    const std::string fifo = dir.file("fifo.xml");
    // A FIFO with no reader. It is one of the five failures below.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string broken = "<SETUP><STATIONS></SETUP>";
    const std::string cut = "<SETUP><STATIONS><STATION id=\"1\">";
    const struct {
        std::string path;
        std::string reason;
    } failures[] = {
        {dir.file("missing.xml"), "il n'existe pas"},
        {setup_file("broken.xml", broken),
         "ce n'est pas du XML (ligne 1, dans <STATIONS> : une balise de fin qui ne correspond pas \xC3\xA0 "
         "l'\xC3\xA9l\xC3\xA9ment ouvert : </SETUP>)"},
        {setup_file("cut.xml", cut), "il est coup\xC3\xA9 \xC3\xA0 l'octet " + std::to_string(cut.size())},
        {dir.path(), "c'est un dossier, pas un fichier"},
        {fifo, "c'est un FIFO, pas un fichier ordinaire"},
    };
    // All five paths are loaded in a row; each one adds exactly one box.
    for (const auto& failure : failures)
        window->load_setup_file(failure.path.c_str());
    ASSERT_EQ(dialogs.boxes.size(), std::size(failures));
    for (std::size_t i = 0; i < std::size(failures); ++i) {
        const Tmessage_box& box = dialogs.boxes[i];
        // Box text: read_error, a newline, the path, " : " and the reason.
        EXPECT_EQ(box.text, std::string(read_error) + "\n" + failures[i].path + " : " + failures[i].reason);
        EXPECT_EQ(box.icon, Tbox_icon::error);
        EXPECT_EQ(box.buttons, Tbox_buttons::ok);
    }
    // After the failures the window is back on tab 0 with every field empty.
    EXPECT_EQ(widget<Ttab_rows>("TabControl1")->currentIndex(), 0);
    EXPECT_EQ(text("Label1"), "Configuration #0");
    expect_nothing_shown();
    select_tab(1);
    expect_nothing_shown();
}

TEST_F(ConfigurationView, ConfigurationTooLargeShowsItsBoxAndEmptyTheTabs)
{
    // Four 100-character texts in one configuration give 400 bytes of text alone, more than one
    // 256-byte page holds.
    const std::string text_100(100, 'x');
    std::string setup = "<SETUP><STATIONS><STATION><CONFIGURATION value=\"2\">";
    for (int n = 1; n <= 4; ++n)
        setup += "<SMS_TEXT_" + std::to_string(n) + " value=\"" + text_100 + "\"/>";
    setup += "</CONFIGURATION></STATION></STATIONS></SETUP>";
    window->load_setup_file(setup_file("large.xml", setup).c_str());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, too_large);
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
    // The tab that would have held the block is empty too.
    select_tab(2);
    expect_nothing_shown();
}

// The compiler's own error lines say what is wrong with the station.
TEST_F(ConfigurationView, StationErrorShowsItsReasonAndEmptyTabs)
{
    window->load_setup_file(setup_file("unknown.xml",
        "<SETUP><STATIONS><STATION><CONFIGURATION value=\"0\"><sysctrl/>"
        "</CONFIGURATION></STATION></STATIONS></SETUP>").c_str());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The box holds the compiler's own error lines, each ended by a newline.
    EXPECT_EQ(dialogs.boxes[0].text,
              "ERROR : Teeprom_configurer, unknown element \"sysctrl\"\n"
              "ERROR : Erreur lors de la lecture du fichier de configuration ");
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
    expect_nothing_shown();
    select_tab(1);
    expect_nothing_shown();
}

// A measurement file, or any XML whose root is no STATION and holds no
// STATIONS/STATION, is no setup file: the box names it, nothing is shown.
TEST_F(ConfigurationView, FileWithoutAStationIsAFailedLoad)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    const std::string path = setup_file("measurement.xml",
        "<MEASUREMENTS><STATION id=\"3\"/><CONFIGURATION value=\"1\"><ACQ_INTERVAL0 value=\"600\"/>"
        "</CONFIGURATION></MEASUREMENTS>");
    window->load_setup_file(path.c_str());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // This file parses as XML but has neither a STATION root nor STATIONS/STATION, so it gets the
    // no_station reason.
    EXPECT_EQ(dialogs.boxes[0].text, std::string(read_error) + "\n" + path + " : " + no_station);
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
    expect_nothing_shown();
    select_tab(1);
    expect_nothing_shown();
    expect_grab(window.get(), "confview_no_station");
}

// A file larger than any setup file is not parsed: the box says why.
TEST_F(ConfigurationView, FileLargerThanAnySetupFileIsNotRead)
{
    // The file is 7 + 10485760 + 8 = 10485775 bytes, the size the box states.
    const std::string path = setup_file("huge.xml", "<SETUP>" + std::string(10u << 20, ' ') + "</SETUP>");
    window->load_setup_file(path.c_str());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // Unlike the other read failures, this message puts the path in quotes.
    EXPECT_EQ(dialogs.boxes[0].text, std::string(read_error) + "\n\"" + path +
                                         "\" of 10485775 bytes is larger than a setup file (at most 1048576 bytes)");
    expect_nothing_shown();
}

// Values their fields cannot hold are named by the compiler's lines in the
// box, as far as the compile logs them, with the count of the rest.
TEST_F(ConfigurationView, RefusedValuesShowTheCompilersLinesInTheBox)
{
    std::string elements;
    // Twenty-five SYSCTRL elements with time_zone values 300 to 324, all refused.
    for (int i = 0; i < 25; ++i)
        elements += "<SYSCTRL time_zone=\"" + std::to_string(300 + i) + "\"/>";
    window->load_setup_file(setup_file("refused.xml",
        "<SETUP><STATIONS><STATION><CONFIGURATION value=\"0\">" + elements +
        "</CONFIGURATION></STATION></STATIONS></SETUP>").c_str());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const std::string& box = dialogs.boxes[0].text;
    EXPECT_EQ(box.rfind("ERROR : Teeprom_configurer, SYSCTRL time_zone=\"300\" is out of range\n", 0), 0u) << box;
    // The box lists the lines for 300 through 319, which is twenty, and then counts the 25 − 20 =
    // 5 left out.
    EXPECT_NE(box.find("time_zone=\"319\" is out of range\n... and 5 more errors\n"
                       "ERROR : Erreur lors de la lecture du fichier de configuration "),
              std::string::npos)
        << box;
    // The first value past the listed twenty does not appear.
    EXPECT_EQ(box.find("time_zone=\"320\""), std::string::npos) << box;
    expect_nothing_shown();
    expect_grab(window.get(), "confview_refused_values");
}

// A station is compiled from its file alone: what an earlier file set and
// this one leaves out (the station id) is not carried over.
TEST_F(ConfigurationView, EachFileIsCompiledOnItsOwn)
{
    const std::string a = setup_file("a.xml",
        "<SETUP><STATIONS><STATION id=\"12\"><CONFIGURATION value=\"1\"><STATION_ID/></CONFIGURATION>"
        "</STATION></STATIONS></SETUP>");
    const std::string b = setup_file("b.xml",
        "<SETUP><STATIONS><STATION><CONFIGURATION value=\"1\"><STATION_ID/></CONFIGURATION>"
        "</STATION></STATIONS></SETUP>");
    // File b alone has no station id, so its STATION_ID block carries 0.
    window->load_setup_file(b.c_str());
    select_tab(1);
    const std::string b_alone = text("memo1");
    EXPECT_EQ(b_alone, "7F07018200000000FF");
    window->load_setup_file(a.c_str());
    select_tab(1);
    // File a's id 12 appears as 0x0C.
    EXPECT_EQ(text("memo1"), "7F0701820000000CFF");
    window->load_setup_file(b.c_str());
    select_tab(1);
    // Loading b again after a gives b's own bytes; a's id does not carry over.
    EXPECT_EQ(text("memo1"), b_alone);
    trigger("Savetoeepromdatabin1");
    // Page 1 in the image: 82 and four zero bytes, the FF that ends the block, then erased FF.
    EXPECT_EQ(read_file_bytes(dir.file("eeprom_data.bin")).substr(256, 7), std::string("\x82\0\0\0\0\xFF\xFF", 7));
    EXPECT_TRUE(dialogs.boxes.empty());
}

// After a file that could not be used, "Save" writes neither the image before
// it nor a part of its own, and says why.
TEST_F(ConfigurationView, SaveAfterAFailedLoadWritesNothingAndSaysWhy)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    trigger("Savetoeepromdatabin1");
    const std::string saved = read_file_bytes(dir.file("eeprom_data.bin"));
    ASSERT_EQ(saved.size(), 2048u);

    // GSM_INTERVAL comes first, so a partly compiled page would have something to write.
    std::string large = "<SETUP><STATIONS><STATION><CONFIGURATION value=\"0\"><GSM_INTERVAL value=\"60\"/>";
    for (int n = 1; n <= 4; ++n)
        large += "<SMS_TEXT_" + std::to_string(n) + " value=\"" + std::string(100, 'x') + "\"/>";
    large += "</CONFIGURATION></STATION></STATIONS></SETUP>";
    const struct {
        std::string path;
        const char* reason;
    } failures[] = {
        {dir.file("missing.xml"), read_error},
        {setup_file("large.xml", large), too_large},
        {setup_file("unknown.xml", "<STATION><CONFIGURATION value=\"0\"><GSM_INTERVAL value=\"60\"/><nothing/>"
                                   "</CONFIGURATION></STATION>"),
         "unknown element \"nothing\""},
        {setup_file("measurement.xml", "<MEASUREMENTS><CONFIGURATION value=\"0\"/></MEASUREMENTS>"), no_station},
        {setup_file("refused.xml", "<STATION><CONFIGURATION value=\"0\"><SYSCTRL address=\"999\"/>"
                                   "</CONFIGURATION></STATION>"),
         "SYSCTRL address=\"999\" is out of range"},
        {setup_file("huge.xml", std::string(setup_file_max_bytes + 1, ' ')), "is larger than a setup file"},
    };
    for (const auto& failure : failures) {
        window->load_setup_file(failure.path.c_str());
        // The load's own box is dropped, so that only the save's box is counted.
        dialogs.boxes.clear();
        trigger("Savetoeepromdatabin1");
        ASSERT_EQ(dialogs.boxes.size(), 1u) << failure.path;
        // Every such box starts with the nothing-written text and then includes the reason for the
        // failed load.
        EXPECT_EQ(dialogs.boxes[0].text.rfind("Rien n'a \xC3\xA9t\xC3\xA9 \xC3\xA9" "crit dans eeprom_data.bin", 0), 0u)
            << dialogs.boxes[0].text;
        EXPECT_NE(dialogs.boxes[0].text.find(failure.reason), std::string::npos) << dialogs.boxes[0].text;
        EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
        // The image from the first good save is left as it was.
        EXPECT_EQ(read_file_bytes(dir.file("eeprom_data.bin")), saved) << failure.path;
    }
    // A file that compiles can be saved again.
    dialogs.boxes.clear();
    window->load_setup_file(setup_file("second.xml",
        "<STATION><CONFIGURATION value=\"0\"><GSM_INTERVAL value=\"3600\"/></CONFIGURATION></STATION>").c_str());
    trigger("Savetoeepromdatabin1");
    EXPECT_TRUE(dialogs.boxes.empty());
    // GSM_INTERVAL 3600 is 0x0E10, at offsets 3 and 4 of page 0.
    EXPECT_EQ(read_file_bytes(dir.file("eeprom_data.bin")).substr(0, 6), std::string("\x86\0\0\x0E\x10\xFF", 6));
}

// The text fields show what the compiler made, not whatever reaches the log:
// the dump of a tab stays out of the program's log, and the log's lines stay
// out of the fields.
TEST_F(ConfigurationView, TextFieldsTakeTheirTextsFromTheCompiler)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    select_tab(1);
    // The exact dump of tab 1: the CONFIGURATION line, the element indented by four spaces, then
    // the closing tag.
    EXPECT_EQ(text("memo0"),
              "<CONFIGURATION value=\"1\" >\n    <ACQ_INTERVAL0 value=\"600\"/>\n</CONFIGURATION>");
    EXPECT_EQ(text("memo1"), "7F07018500000258FF");
    // The tab's dump does not go into the program's log.
    for (const std::string& line : recorded::log_lines())
        EXPECT_EQ(line.find("ACQ_INTERVAL0"), std::string::npos) << line;
    // A log line written after the load does not change the command field.
    log_printf("INFO  : a line of the program");
    EXPECT_EQ(text("memo1"), "7F07018500000258FF");
}

// At the window's size every tab shows whole, in as many rows as it takes.
TEST_F(ConfigurationView, EveryTabShowsWholeAtTheWindowsSize)
{
    window->load_setup_file(setup_file("setup.xml", two_blocks).c_str());
    // The grab lays the window out at its size as showing it would.
    expect_grab(window.get(), "confview_tabs");
    Ttab_rows* tabs = widget<Ttab_rows>("TabControl1");
    ASSERT_NE(tabs, nullptr);
    const QRect client = window->centralWidget()->rect();
    for (int index = 0; index < tabs->count(); ++index) {
        // Tab buttons are named tab0 to tab6 after their index.
        QToolButton* tab = tabs->findChild<QToolButton*>(QStringLiteral("tab%1").arg(index));
        ASSERT_NE(tab, nullptr) << index;
        EXPECT_TRUE(tab->isVisibleTo(window.get())) << index;
        // Each button is at least as wide as its size hint, so its caption is not cut.
        EXPECT_GE(tab->width(), tab->sizeHint().width()) << index;
        const QRect shown(tab->mapTo(window->centralWidget(), QPoint(0, 0)), tab->size());
        // Each button lies fully inside the central widget.
        EXPECT_TRUE(client.contains(shown)) << index;
    }
    QToolButton* last = tabs->findChild<QToolButton*>(QStringLiteral("tab6"));
    ASSERT_NE(last, nullptr);
    // Clicking the button selects its tab and updates the label.
    last->click();
    EXPECT_EQ(tabs->currentIndex(), 6);
    EXPECT_EQ(text("Label1"), "Configuration #6");
}

// A value of most of the largest setup file reaches the window as one cut
// line: the window does not lay out the whole value, and what it compiles is
// shown.
TEST_F(ConfigurationView, AttributeOfNearlyAMebibyteIsShownCut)
{
    // A note value 512 bytes below the largest accepted file size, so the file as a whole is still
    // read.
    const std::string huge(setup_file_max_bytes - 512, 'n');
    window->load_setup_file(setup_file("huge.xml",
        "<SETUP><STATIONS><STATION><CONFIGURATION value=\"0\">"
        "<SYSCTRL note=\"" + huge + "\" acq_enabled=\"ON\" gsm_enabled=\"on\" time_zone=\"101\"/>"
        "</CONFIGURATION></STATION></STATIONS></SETUP>").c_str());
    EXPECT_TRUE(dialogs.boxes.empty());
    // The other attributes still compile into the same page-0 block as two_blocks.
    EXPECT_EQ(text("memo1"), "7F07008401010065FF");
    const std::string xml = text("memo0");
    // The dump stays under two window lines, so the value is not laid out in full.
    EXPECT_LT(xml.size(), 2 * log_window_line_bytes);
    // The 19 characters of indent, tag and attribute name plus the shown n's fill exactly one
    // window line before the marker.
    const std::string shown_start = "    <SYSCTRL note=\"" + std::string(log_window_line_bytes - 19, 'n') + " [... ";
    const size_t cut = xml.find(shown_start);
    ASSERT_NE(cut, std::string::npos) << xml.substr(0, 100);
    // What was left out: the rest of the value and the other attributes.
    const unsigned long left_out = std::strtoul(xml.c_str() + cut + shown_start.size(), nullptr, 10);
    // At least the part of the value beyond one window line was left out, but not the whole value.
    EXPECT_GT(left_out, huge.size() - log_window_line_bytes);
    EXPECT_LT(left_out, huge.size());
    EXPECT_NE(xml.find(" more bytes not shown]\n</CONFIGURATION>"), std::string::npos);
}

// Images no setup file compiles to, built byte by byte.
TEST(ConfigurationBlock, CountSizeAndChecksumFollowTheWrittenBytes)
{
    // A fresh image with no block written yet.
    Teeprom_configurer image;
    const unsigned char three[] = {0x85, 0x00, 0x02};
    // Page 1 starts at byte 256.
    image.setBytes(1 * eeprom_page_size, three, sizeof three);
    const Tconfiguration_block block = configuration_block(image, 1);
    // The length byte 04 covers the page byte 01 and the three written bytes.
    EXPECT_EQ(std::string(block.command.c_str()), "7F0401850002");
    EXPECT_EQ(std::string(block.size_text.c_str()), "4 bytes");
    // The checksum is 0x85 + 0x00 + 0x02 = 135, or 0x87.
    EXPECT_EQ(std::string(block.checksum_text.c_str()), "135 (x87)");

    unsigned char full[eeprom_page_size];
    for (unsigned i = 0; i < sizeof full; ++i)
        full[i] = static_cast<unsigned char>(i);
    image.setBytes(2 * eeprom_page_size, full, sizeof full);
    const Tconfiguration_block whole = configuration_block(image, 2);
    // The count stops at 255, the largest value a one-byte length holds, even though the page is
    // full.
    EXPECT_EQ(whole.count, 255u);
    EXPECT_EQ(std::string(whole.size_text.c_str()), "255 bytes");
    const std::string command = whole.command.c_str();
    // The six hex characters of 7F, FF and the page byte 02, plus two characters for each of the
    // 256 bytes.
    ASSERT_EQ(command.size(), 6u + 2 * eeprom_page_size);
    // 7F, the length FF, page 02, then the first bytes 00 and 01.
    EXPECT_EQ(command.substr(0, 10), "7FFF020001");
    // The last two bytes of the page, FE and FF.
    EXPECT_EQ(command.substr(command.size() - 4), "FEFF");
    // 0 + 1 + ... + 255 = 32640, which is 128 modulo 256.
    EXPECT_EQ(std::string(whole.checksum_text.c_str()), "128 (x80)");

    // Page 5 was never written, so it gives an empty command, 0 bytes and a checksum of 255.
    const Tconfiguration_block empty = configuration_block(image, 5);
    EXPECT_EQ(std::string(empty.command.c_str()), "");
    EXPECT_EQ(std::string(empty.size_text.c_str()), "0 bytes");
    EXPECT_EQ(std::string(empty.checksum_text.c_str()), "255 (xff)");
}

}  // namespace
