/*
 * expect_grab renders a widget to an image and fails the test when the image is empty or a single
 * colour. It saves the image under grab_path(name).
 */
#include "tests/ui/window_grab.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "tests/support/grab_folder.h"

void expect_grab(QWidget* widget, const std::string& name)
{
    ASSERT_NE(widget, nullptr) << name;
    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    ASSERT_GT(image.width(), 0) << name;
    ASSERT_GT(image.height(), 0) << name;
    // A window that drew anything has more than one colour.
    const QRgb first = image.pixel(0, 0);
    bool drawn = false;
    // Every third pixel in each direction is compared with the top-left one, stopping at the first
    // difference.
    for (int y = 0; y < image.height() && !drawn; y += 3)
        for (int x = 0; x < image.width() && !drawn; x += 3)
            drawn = image.pixel(x, y) != first;
    EXPECT_TRUE(drawn) << name << " is blank";
    EXPECT_TRUE(image.save(QString::fromStdString(grab_path(name)))) << name;
}
