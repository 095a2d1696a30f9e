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
// A question that fails or goes unanswered is asked again a few times, with
// growing pauses, and at once when the name has changed hands since it was
// asked; an answer counts however late it comes, unless a newer question's
// answer was taken. What a portal said lasts as long as it owns the name;
// when the name changes hands, the new owner's answer replaces it whole.
class TPortalProtocol {
public:
    // How long a question may go unanswered before it is asked again: as long
    // as Qt's own call timeout, since a portal that the question has the bus
    // start may take that long on a busy machine.
    static constexpr int AnswerMilliseconds = 25000;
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
    // A wait of the channel's has passed.
    void Expired(TPortalWait wait);

private:
    void Ask();
    void Take(const QList<TSettingEntry>& entries);

    TSettingKeys& keys;
    TPortalChannel& channel;
    std::function<void()> changed;

    // Who owns the portal's name, as the bus last told; its signals alone are
    // heard.
    QString owner;
    // The questions asked so far, and the one whose answer was taken last:
    // an answer older than that one is stale.
    quint64 asked = 0;
    quint64 taken = 0;
    // The owner when the latest question was asked; whether it is still
    // within its time, and how many have failed in a row.
    QString askedOwner;
    bool asking = false;
    std::size_t failures = 0;
};
