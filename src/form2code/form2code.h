#pragma once

#include "button.h"
#include "forms.h"
#include "image.h"
#include "timer.h"

// The About window: a picture reloaded from one of two files at random.
class TForm2 : public TForm {
public:
    TForm2();

    TImage* Image1;
    TTimer* Timer1;
    TButton* Button1;

    void Timer1Timer();
    void FormActivate();
    void Button1Click();
};

extern TForm2* Form2;
