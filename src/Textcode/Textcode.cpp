#include "Textcode.h"

#include "design.h"
#include "form2code.h"
#include "marquee.h"
#include "messages.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int CaptionInterval = 100;
constexpr int MemoInterval = 70;

} // namespace

TForm1::TForm1()
    : TForm({
        .Bounds = { .Left = 216, .Top = 142, .Width = 336, .Height = 191 },
        .Caption = "",
        // Assistive tools read the whole messages, not the typing.
        .AccessibleName = CaptionMessageText,
        .Color = clBtnFace,
        .Font = DesignFont,
        // The typing decorates messages that read the same whole, which is how
        // they show to whoever asks the desktop for reduced motion.
        .Motion = TMotion::Decorative,
        .OnActivate = [this] { FormActivate(); },
    })
    , Timer1(new TTimer(this,
          {
              .Interval = CaptionInterval,
              .Enabled = true,
              .Motion = TMotion::Decorative,
              .OnTimer = [this] { Timer1Timer(); },
          }))
    , Memo1(new TMemo(this,
          {
              .Bounds = { .Left = 8, .Top = 24, .Width = 313, .Height = 81 },
              .Lines = { "Memo1" },
              .TabOrder = 0,
              .AccessibleName = "Credits",
              .AccessibleText = MemoMessageText,
              .Motion = TMotion::Decorative,
          }))
    , Timer2(new TTimer(this,
          {
              .Interval = MemoInterval,
              .Enabled = true,
              .Motion = TMotion::Decorative,
              .OnTimer = [this] { Timer2Timer(); },
          }))
    , MainMenu1(new TMainMenu(this))
    , About1(new TMenuItem(MainMenu1, { .Caption = "About" }))
    , Creator1(
          new TMenuItem(About1, { .Caption = "Creator", .OnClick = [this] { Creator1Click(); } }))
    , Button1(new TButton(this,
          {
              .Bounds = { .Left = 128, .Top = 112, .Width = 75, .Height = 25 },
              .Caption = "&Exit",
              .TabOrder = 1,
              .OnClick = [this] { Button1Click(); },
          }))
{ }

// Arms both marquees: each starts its message over from the first character,
// and from what a cycle starts from. The caption, once armed, starts over from
// the single space of a reset: typed on from the half-typed title, it would
// show the message twice. The first arming types into the empty caption.
void TForm1::FormActivate()
{
    if (CaptionPos != 0)
        SetCaption(" ");
    CaptionMessage = CaptionMessageText;
    CaptionPos = 1;
    MemoMessage = MemoMessageText;
    MemoPos = 1;
    Memo1->SetText(" ");
}

void TForm1::Timer1Timer()
{
    MarqueeStep(CaptionMessage, CaptionPos, *this);
}

void TForm1::Timer2Timer()
{
    MarqueeStep(MemoMessage, MemoPos, *Memo1);
}

void TForm1::Creator1Click()
{
    Form2->Show();
}

void TForm1::Button1Click()
{
    Close();
}
