/*
 * Runs a window whose timer keeps reloading one image from either of two bitmap files. The
 * constructor leaves the timer off and the form's activation starts it, so the ticks begin only
 * once the window is active. The button's handler closes the form.
 */
#include "form2code.h"

#include "design.h"
#include "random.h"

TForm2* Form2 = nullptr;

namespace {

// In milliseconds, so 1000 / 100 gives ten ticks a second.
constexpr int PictureInterval = 100;
const Text FirstPicture = "pic1.bmp";
const Text SecondPicture = "pic2.bmp";

} // namespace

TForm2::TForm2()
    : TForm({
        .Bounds = { .Left = 192, .Top = 107, .Width = 430, .Height = 195 },
        .Caption = "About",
        .AccessibleDescription = "The picture pic1.bmp or pic2.bmp from the folder the program "
                                 "was started in, chosen at random ten times a second, and the "
                                 "Close button.",
        .Color = clWindowFrame,
        .Font = DesignFont,
        .OnActivate = [this] { FormActivate(); },
    })
    , Image1(new TImage(this,
          {
              .Bounds = { .Left = 112, .Top = 32, .Width = 193, .Height = 105 },
              .AccessibleName = "Picture",
              .Motion = TMotion::Decorative,
          }))
    , Timer1(new TTimer(this,
          { .Interval = PictureInterval, .Enabled = false, .OnTimer = [this] { Timer1Timer(); } }))
    , Button1(new TButton(this,
          {
              .Bounds = { .Left = 24, .Top = 112, .Width = 75, .Height = 25 },
              .Caption = "&Close",
              .TabOrder = 0,
              .Cancel = true,
              .OnClick = [this] { Button1Click(); },
          }))
{ }

// Shows one of the two pictures, chosen afresh from a generator reseeded from
// the clock on every tick.
void TForm2::Timer1Timer()
{
    Randomize();
    // Random(2) gives 0 or 1, so the same picture can come twice running.
    Image1->Picture()->LoadFromFile(Random(2) == 0 ? FirstPicture : SecondPicture);
}

void TForm2::FormActivate()
{
    // The application skips this handler while the form holds its motion still.
    Timer1->SetEnabled(true);
}

void TForm2::Button1Click()
{
    Close();
}
