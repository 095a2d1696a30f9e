#pragma once

// Finds the error boxes the application has open, for the tests and the soak,
// which close them as a user would.

#include <QApplication>
#include <QList>
#include <QMessageBox>

// The error boxes that are open now.
inline QList<QMessageBox*> OpenBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}
