// SPDX-License-Identifier: GPL-3.0-or-later
// Holds Wine's desktop for a test run until it is ended: Wine starts its desktop with the first
// program that makes a window (Qt's event loop makes one) and ends it soon after the last has
// gone, and a program that starts while the desktop starts or ends gets no window at all.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return QCoreApplication::exec();
}
