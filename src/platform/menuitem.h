#pragma once

#include "mainmenu.h"

// The menu item component: an item of a form's menu bar, or of a drop-down
// of one, and what clicking it does.

struct TMenuItemDescription {
    Text Caption;
    TNotifyEvent OnClick;
};

// An item of a menu bar, which opens its drop-down, or of such a drop-down.
class TMenuItem : public QObject {
public:
    TMenuItem(TMainMenu* menu, const TMenuItemDescription& description);
    TMenuItem(TMenuItem* parent, const TMenuItemDescription& description);

    QAction* Action() const { return action; }

    TNotifyEvent OnClick;

private:
    void Bind();

    TForm* form;
    QMenu* dropDown = nullptr;
    QAction* action = nullptr;
};
