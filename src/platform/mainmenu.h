#pragma once

#include "forms.h"

#include <QMenuBar>

// A form's menu bar; it becomes the menu of the form that owns it. A tap of Alt
// or F10 highlights its first item, for the arrow keys and Return to go on
// from, whatever the style; the same key again leaves the menu, also from an
// open drop-down.
class TMainMenu : public QMenuBar {
public:
    explicit TMainMenu(TForm* owner);

    TForm* Owner() const { return owner; }

    // A drop-down of the bar, opened by an item of the bar.
    QMenu* AddDropDown(const QString& caption);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowStyle();
    void TapAlt();
    void TapAltIn(QMenu* dropDown);

    TForm* owner;
    QStyle* markStyle = nullptr;
};
