#pragma once

#include "button.h"
#include "forms.h"
#include "memo.h"
#include "menuitem.h"
#include "timer.h"

#include <cstdint>

// The main window: it types its own caption and the credits into its memo.
class TForm1 : public TForm {
public:
    TForm1();

    TTimer* Timer1;
    TMemo* Memo1;
    TTimer* Timer2;
    TMainMenu* MainMenu1;
    TMenuItem* About1;
    TMenuItem* Creator1;
    TButton* Button1;

    void FormActivate();
    void Timer1Timer();
    void Timer2Timer();
    void Creator1Click();
    void Button1Click();

private:
    Text CaptionMessage;
    Text MemoMessage;
    std::int32_t CaptionPos = 0;
    std::int32_t MemoPos = 0;
};

extern TForm1* Form1;
