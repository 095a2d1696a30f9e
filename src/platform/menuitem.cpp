#include "menuitem.h"

#include <QMenu>

TMenuItem::TMenuItem(TMainMenu* menu, const TMenuItemDescription& description)
    : QObject(menu)
    , OnClick(description.OnClick)
    , form(menu->Owner())
    , dropDown(menu->AddDropDown(ToQString(description.Caption)))
    , action(dropDown->menuAction())
{
    Bind();
}

TMenuItem::TMenuItem(TMenuItem* parent, const TMenuItemDescription& description)
    : QObject(parent)
    , OnClick(description.OnClick)
    , form(parent->form)
    , action(parent->dropDown->addAction(ToQString(description.Caption)))
{
    Bind();
}

void TMenuItem::Bind()
{
    connect(action, &QAction::triggered, this, [this] { form->Dispatch(OnClick); });
}
