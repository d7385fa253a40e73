#include "ui/message_label.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The window's room on its screen, its frame left out (a guess before it was
// ever shown: the frame of a usual title bar).
QSize room_on_screen(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QRect area = screen->availableGeometry();
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const int frame_width = window->isVisible() ? outer.width() - inner.width() : 0;
    const int frame_height = window->isVisible() ? outer.height() - inner.height() : 0;
    return QSize(area.width() - frame_width, area.height() - frame_height);
}

}  // namespace

QLabel* make_warning_label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet("color: #C00000;");
    return label;
}

QLabel* make_refusal_label(QWidget* parent)
{
    return make_warning_label(parent, "lb_error");
}

void show_whole_text(QLabel* label, const QString& text)
{
    if (!label)
        return;
    label->setText(text);
    label->show();
    QWidget* window = label->window();
    QLayout* layout = window->layout();
    if (!layout)
        return;
    layout->invalidate();
    layout->activate();
    // A wrapped label asks for the width of its text up to a long line; the
    // height then follows from the width the window gets.
    const QSize room = room_on_screen(window);
    const int width = std::min(std::max(window->width(), layout->sizeHint().width()), room.width());
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    const int height = std::min(std::max(window->height(), needed), room.height());
    if (width != window->width() || height != window->height())
        window->resize(width, height);
}
