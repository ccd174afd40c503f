// SPDX-License-Identifier: GPL-3.0-or-later
#include "framearea.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace client {

namespace {

#if QT_CONFIG(accessibility)
// The area as a plain widget on the bus: its children are the background (the viewport), and
// the background's are the labels, the buttons and the test windows, each with its own parent
// chain back to the window.
QAccessibleInterface* frameAreaInterface(const QString& className, QObject* object)
{
    if (className != QLatin1StringView(FrameArea::staticMetaObject.className()) ||
        !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::LayeredPane);
}
#endif

} // namespace

FrameArea::FrameArea(QWidget* parent) : QMdiArea(parent)
{
#if QT_CONFIG(accessibility)
    QAccessible::installFactory(frameAreaInterface);
#endif
}

} // namespace client
