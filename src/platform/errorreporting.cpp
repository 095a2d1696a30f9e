// Which failures are reported, when and to which form: the rules errorreporting.h
// states, with no window.

#include "errorreporting.h"

#include <algorithm>

bool TErrorReporting::Report(const TFailure& failure)
{
    const auto same = [&](const TFailure& told) {
        return told.Form == failure.Form && told.FileName == failure.FileName
            && told.Message == failure.Message;
    };
    if (open || std::ranges::any_of(reported, same))
        return false;
    reported.push_back(failure);
    open = true;
    return true;
}

void TErrorReporting::BoxClosed()
{
    open = false;
}

void TErrorReporting::FormShown(TForm* form)
{
    std::erase_if(reported, [form](const TFailure& failure) { return failure.Form == form; });
}

void TErrorReporting::FileRead(const Text& fileName)
{
    std::erase_if(reported, [&](const TFailure& failure) { return failure.FileName == fileName; });
}

void TErrorReporting::Activated()
{
    everActive = true;
}

// A box that opened while the user is elsewhere would take the keyboard from
// the program they are in: on Wayland any window that opens does, and on X11 a
// box that is kept from the keyboard is still told active to screen readers
// (errorbox.cpp says how), so it waits for the user to come back.
TBoxPlan TErrorReporting::Plan(TForm* failing, const std::vector<TForm*>& onShow, bool active) const
{
    const bool failingOnShow = failing && std::ranges::find(onShow, failing) != onShow.end();
    TForm* owner = failingOnShow ? failing : nullptr;
    if (active)
        return { TBoxPlan::TStep::Open, owner, nullptr };
    if (!everActive)
        return { TBoxPlan::TStep::OpenWithoutKeyboard, owner, owner };
    TForm* attention = owner ? owner : onShow.empty() ? nullptr : onShow.front();
    return { TBoxPlan::TStep::WaitForTheUser, owner, attention };
}
