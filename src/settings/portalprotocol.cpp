#include "portalprotocol.h"

#include <iterator>

TPortalProtocol::TPortalProtocol(
    TSettingKeys& keys, TPortalChannel& channel, std::function<void()> changed)
    : keys(keys)
    , channel(channel)
    , changed(std::move(changed))
{ }

// The connection sends its match rules for the portal's signals and for
// changes of its name's owner, then asks the bus for the owner, then calls
// this, all on the one connection; the bus handles a client's messages in
// order, so every change of owner after the bus answered comes as news after
// that answer, and the owner known here is never older than the news already
// in. From there, each order of news ends with the current owner asked once:
// - the portal running: the owner comes while the first question is on its
//   way, and that question is its question;
// - the portal started by the question: the name has no owner, the bus
//   starts the portal and hands it the question; the new owner comes while
//   the question is on its way and is not asked again;
// - the old owner goes and a new one comes, with a question in flight: the
//   bus fails the question when its addressee goes (or the new owner answers
//   it, where it reached the bus after the old one went); a failure, or an
//   answer from another than the current owner, has the current one asked;
// - the question fails before the news of its owner's going: it is asked
//   again only after a pause, and the news of a new owner, coming meanwhile,
//   asks at once and cancels the pause;
// - the old owner goes with no question in flight: nothing is asked until
//   the new owner comes, and then it is.
// A question that goes unanswered for long is asked again; its answer, if it
// comes after all, is taken unless a newer question's answer was.
void TPortalProtocol::Start()
{
    Ask();
}

void TPortalProtocol::OwnerIs(const QString& newOwner)
{
    if (newOwner == owner)
        return;
    const bool hadOwner = !owner.isEmpty();
    owner = newOwner;
    failures = 0;
    channel.Stop(TPortalWait::Retry);
    if (hadOwner)
        Take({});
    // A question on its way may reach the new owner; its end decides.
    if (!owner.isEmpty() && !asking)
        Ask();
}

void TPortalProtocol::Ask()
{
    askedOwner = owner;
    asking = true;
    channel.Stop(TPortalWait::Retry);
    channel.Start(TPortalWait::Answer, AnswerMilliseconds);
    channel.Ask(++asked);
}

void TPortalProtocol::Answered(
    quint64 question, const QString& sender, const std::optional<QList<TSettingEntry>>& entries)
{
    // An owner gone since answered, or the answer is of another shape.
    if (owner.isEmpty() || sender != owner || !entries) {
        Failed(question);
        return;
    }
    if (question == asked) {
        asking = false;
        channel.Stop(TPortalWait::Answer);
    }
    if (question < taken)
        return;
    taken = question;
    failures = 0;
    Take(*entries);
}

// The latest question failed, or went unanswered for long: asked again at once
// where the name changed hands since, else after a pause, a few times.
void TPortalProtocol::Failed(quint64 question)
{
    if (question != asked || !asking)
        return;
    asking = false;
    channel.Stop(TPortalWait::Answer);
    if (owner.isEmpty())
        return;
    if (askedOwner != owner)
        Ask();
    else if (failures < std::size(RetryMilliseconds))
        channel.Start(TPortalWait::Retry, RetryMilliseconds[failures++]);
}

void TPortalProtocol::Expired(TPortalWait wait)
{
    if (wait == TPortalWait::Answer)
        Failed(asked);
    else
        Ask();
}

void TPortalProtocol::Signalled(const QString& sender, const TSettingEntry& entry)
{
    if (owner.isEmpty() || sender != owner || !TSettingKeys::Known(entry.group, entry.key))
        return;
    keys.TakeSignal(entry);
    changed();
}

void TPortalProtocol::Take(const QList<TSettingEntry>& entries)
{
    keys.TakeAnswer(entries);
    changed();
}
