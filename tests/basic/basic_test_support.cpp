/*
 * Sets up one shared QApplication on the offscreen platform, with a single screen described in a
 * JSON file written under HOME, and a gtest global environment deletes it once every test is done.
 * The helpers drive widgets without sleeping: key events go straight to a widget, modal dialogs
 * are answered from zero-delay timers, and event loops spin until a condition holds or a time
 * limit passes. forward_program_interface points the recording interface's log, GUI and ready
 * callbacks at one Tbasic_program through a file-level pointer. Passing null clears them again, so
 * callers must do that before the program is destroyed.
 */
#include "tests/basic/basic_test_support.h"

#include "programs/basic/basic_program.h"
#include "tests/support/grab_folder.h"
#include "tests/support/recording_program.h"

#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Null until the first ensure_basic_application call; after that, only the environment's TearDown
// resets it.
QApplication* application = nullptr;

// Deletes the application object when the tests are over, before exit()
// destroys the statics that Qt's input devices still use.
class Tapplication_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application;
        application = nullptr;
    }
};

::testing::Environment* const application_environment =
    ::testing::AddGlobalTestEnvironment(new Tapplication_environment);

}  // namespace

void ensure_basic_application()
{
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "basic_tests";
    static char* argv[] = {name, nullptr};
    if (!application) {
        // The offscreen screen is the technician's laptop screen, described
        // in the process's own scratch home (tests/support/scratch_home.cpp).
        const char* home = std::getenv("HOME");
        const std::string config = std::string(home ? home : ".") + "/offscreen_laptop_screen.json";
        std::ofstream(config) << "{ \"screens\": [ { \"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": "
                              << laptop_screen_width << ", \"height\": " << laptop_screen_height
                              << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n";
        // The platform is read when QApplication is constructed, so it has to be set before the
        // new.
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
        application = new QApplication(argc, argv);
    }
    // Runs on every call, outside the if, so the numeric locale stays "C" even after QApplication
    // has set it from the environment; numbers then format with a '.' decimal point.
    std::setlocale(LC_NUMERIC, "C");
}

std::string save_grab(QWidget* window, const std::string& name)
{
    const std::string path = grab_path(name);
    // With no window nothing is grabbed or checked; only the path is returned.
    if (!window)
        return path;
    const QPixmap pixmap = window->grab();
    EXPECT_FALSE(pixmap.isNull()) << name;
    EXPECT_GT(pixmap.width(), 0) << name;
    EXPECT_GT(pixmap.height(), 0) << name;
    const QImage image = pixmap.toImage();
    bool varied = false;
    const QRgb first = image.isNull() ? 0 : image.pixel(0, 0);
    // Samples every third pixel in each direction and stops at the first that differs from the
    // top-left one; a null image leaves varied false, so that check fails.
    for (int y = 0; y < image.height() && !varied; y += 3)
        for (int x = 0; x < image.width() && !varied; x += 3)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name << ": the grab is one colour";
    EXPECT_TRUE(pixmap.save(QString::fromStdString(path))) << path;
    return path;
}

void type_key(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void type_text(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        int key = Qt::Key_unknown;
        // Upper and lower case map to the same key with no Shift; anything else, such as '.' or
        // '-', is sent as Key_unknown with the character as its text.
        if (c >= 'a' && c <= 'z')
            key = Qt::Key_A + (c.unicode() - 'a');
        else if (c >= 'A' && c <= 'Z')
            key = Qt::Key_A + (c.unicode() - 'A');
        else if (c >= '0' && c <= '9')
            key = Qt::Key_0 + (c.unicode() - '0');
        type_key(widget, key, QString(c));
    }
}

void when_modal(const std::function<void(QWidget* dialog)>& answer)
{
    // Waits for the dialog's own loop by re-posting itself: never sleeps.
    QTimer::singleShot(0, [answer] {
        // This stays null until the dialog's exec has started its loop, so the timer posts itself
        // again until a modal widget appears.
        if (QWidget* dialog = QApplication::activeModalWidget())
            answer(dialog);
        else
            when_modal(answer);
    });
}

bool loop_until(const std::function<bool()>& done, int timeout_ms)
{
    // Checking first means no event loop is spun when the condition already holds.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The condition is polled every 5 ms, and the single-shot limit ends the loop otherwise; the
    // return re-checks done(), so a late success still counts.
    check.start(5);
    limit.start(timeout_ms);
    loop.exec();
    return done();
}

QColor background_of(const QWidget* widget)
{
    return widget->palette().color(widget->backgroundRole());
}

QColor text_colour_of(const QWidget* widget)
{
    return widget->palette().color(widget->foregroundRole());
}

namespace {

Tbasic_program* program_under_test = nullptr;
std::function<void(int, const char*)> channel_spy;

void to_program_log(const char* line)
{
    if (program_under_test)
        program_under_test->logOutput(line);
}

void to_program_gui(int id, const char* text)
{
    if (program_under_test)
        program_under_test->guiSet(id, text);
    // The spy sees each GUI update after the program has applied it.
    if (channel_spy)
        channel_spy(id, text);
}

void to_program_ready()
{
    if (program_under_test)
        program_under_test->onApplicationReady();
}

}  // namespace

void forward_program_interface(Tbasic_program* program, bool with_start_message)
{
    program_under_test = program;
    // The spy is only cleared on null, so a spy set beforehand survives forwarding to a program.
    if (!program)
        channel_spy = nullptr;
    recorded::set_log_forward(program ? &to_program_log : nullptr);
    recorded::set_gui_forward(program ? &to_program_gui : nullptr);
    recorded::set_ready_forward(program && with_start_message ? &to_program_ready : nullptr);
}

void set_channel_spy(std::function<void(int id, const char* text)> spy)
{
    channel_spy = std::move(spy);
}
