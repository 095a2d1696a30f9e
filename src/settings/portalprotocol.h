#pragma once

#include "portalchannel.h"
#include "settingkeys.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The Settings portal's protocol over one connection to the bus: who owns the
// portal's name, the questions asked of it and their ends, and its signals,
// written into the key table. It hears only what the bus tells it, through
// these calls, and speaks only through its channel, so that every order of
// the bus's news can be played to it without a bus.
//
// One question is in flight at most for each owner of the name, as the
// portal sees it: the bus cannot take a question back, so a question that
// the portal keeps unanswered is never asked again of it, and its answer
// counts however late it comes. A question that fails is asked again after
// a pause that grows with each failure in a row (a few times, then only when
// the name changes hands), and at once where the name has changed hands
// since it was asked. What a portal said lasts as long as it owns the name;
// when the name changes hands, the new owner's answer replaces it whole.
class TPortalProtocol {
public:
    // The pauses before a failed question is asked again; after the last one,
    // the portal is asked again only when its name changes hands.
    static constexpr int RetryMilliseconds[] = { 1000, 2000, 4000, 8000 };

    // Changed is called after each write into the keys.
    TPortalProtocol(TSettingKeys& keys, TPortalChannel& channel, std::function<void()> changed);

    // The connection is listening for the portal's signals and its owner:
    // the first question goes out.
    void Start();
    // The owner of the portal's name as the bus tells it; empty for none.
    void OwnerIs(const QString& owner);
    // A question's answer from a sender, its entries none where it is not of
    // the shape a ReadAll answers with.
    void Answered(quint64 question, const QString& sender,
        const std::optional<QList<TSettingEntry>>& entries);
    void Failed(quint64 question);
    // A SettingChanged signal from a sender: any client of the bus may send one.
    void Signalled(const QString& sender, const TSettingEntry& entry);
    // The channel's pause has passed.
    void RetryDue();

private:
    void Ask();
    void Take(const QList<TSettingEntry>& entries);

    TSettingKeys& keys;
    TPortalChannel& channel;
    std::function<void()> changed;

    // Who owns the portal's name, as the bus last told; its signals alone are
    // heard.
    QString owner;
    // The latest question, whether it is in flight, and the owner when it
    // was asked: empty where the bus had not told the owner yet, so that
    // the question may reach the one it tells next. How many questions have
    // failed in a row.
    quint64 asked = 0;
    bool inFlight = false;
    QString askedOwner;
    std::size_t failures = 0;
};
