#pragma once

#include "mainmenu.h"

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
