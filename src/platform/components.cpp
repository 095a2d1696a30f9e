/*
 * Ties controls to the form that holds them and to the one application object, which runs their
 * handlers and supplies the settings their motion follows. Dispatch and the motion calls need that
 * object to exist.
 */
#include "components.h"

#include "application.h"
#include "forms.h"

TForm* FormOf(const QObject* component)
{
    // The search starts at the parent, so a form passed in does not find itself.
    for (QObject* owner = component ? component->parent() : nullptr; owner; owner = owner->parent())
        if (auto* form = dynamic_cast<TForm*>(owner))
            return form;
    return nullptr;
}

void PlaceControl(QWidget* control, TForm* owner, const TBounds& bounds)
{
    control->setParent(owner->Client());
    control->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

QColor ColorOf(TColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clWindowFrame:
        return palette.color(QPalette::Shadow);
    }
    // A colour without a case gives an invalid QColor.
    return {};
}

void Dispatch(const QObject* component, const TNotifyEvent& handler)
{
    // A component outside any form still has its handler run, with a null form.
    Application->Dispatch(FormOf(component), handler);
}

bool HeldStill(TMotion motion)
{
    return HeldStill(motion, Application->Settings());
}

void FollowMotion(TMotion motion, QObject* component, std::function<void()> follow)
{
    FollowMotion(motion, Application->Settings(), component, std::move(follow));
}
