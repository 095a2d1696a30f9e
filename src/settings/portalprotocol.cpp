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
// - the old owner goes and a new one comes, with a question in flight: a
//   question asked of the old owner is the old owner's, and the new one is
//   asked at once; one asked before the bus told any owner may reach the new
//   one, and its end decides: a failure, or an answer from another than the
//   current owner, has the current one asked;
// - the question fails before the news of its owner's going: it is asked
//   again only after a pause, and the news of a new owner, coming meanwhile,
//   asks at once and cancels the pause;
// - the old owner goes with no question in flight: nothing is asked until
//   the new owner comes, and then it is.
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
    channel.CancelPause();
    if (hadOwner)
        Take({});
    const bool askedAnother = !askedOwner.isEmpty() && askedOwner != owner;
    if (!owner.isEmpty() && (!inFlight || askedAnother))
        Ask();
}

void TPortalProtocol::Ask()
{
    askedOwner = owner;
    inFlight = true;
    channel.CancelPause();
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
    // The owner's answer is to the latest question: an owner is asked once.
    if (question != asked || !inFlight)
        return;
    inFlight = false;
    failures = 0;
    Take(*entries);
}

// The latest question failed: asked again at once where the name changed
// hands since, else after a pause, a few times.
void TPortalProtocol::Failed(quint64 question)
{
    if (question != asked || !inFlight)
        return;
    inFlight = false;
    if (owner.isEmpty())
        return;
    if (askedOwner != owner)
        Ask();
    else if (failures < std::size(RetryMilliseconds))
        channel.Pause(RetryMilliseconds[failures++]);
}

void TPortalProtocol::RetryDue()
{
    if (!inFlight && !owner.isEmpty())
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
