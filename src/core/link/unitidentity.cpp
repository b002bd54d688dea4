#include "core/link/unitidentity.h"

#include <QByteArray>

namespace {

// The first byte of an identity is waited for this long; one that did not end
// in quiet is asked once more with the longer wait.
const int identityWaitMs = 150;
const int identityRetryWaitMs = 600;
// How long the bytes of one identity may keep coming after its first.
const int identityBoundMs = 300;
// An identity that names no model of the family may be one cut short by a
// pause inside it: it is asked once more and read until the line has been
// quiet this long.
const int identityPauseQuietMs = 100;
// A unit that answers but whose identity did not come is asked again, at
// most this often.
const int identifyAgainAfterMs = 2000;
// A supply that left every request unanswered for this long (the lamp's red
// condition) may have been switched off, or swapped for another unit behind
// the open port; one dropped request, as units that want gaps do, is far
// shorter.
const int silentUnitMs = 1000;

} // namespace

UnitIdentity::UnitIdentity(LineExchange &line)
    : line(line)
{ }

bool UnitIdentity::startSession()
{
    // The stated ratings are the user's, for identities: they stay.
    const bool wasKnown = known || model.known();
    model = modelOf(QByteArray());
    known = asked = identifying = unitLost = false;
    askedAtMs = 0;
    return wasKnown;
}

LineReply UnitIdentity::ask(int firstByteMs, int boundMs)
{
    return line.exchange(QString::fromLatin1(request::Identity), ReplyForm::Text, firstByteMs, boundMs, true);
}

// Older firmware answers with sixteen characters, current firmware with up to
// 32 ("RND 320-KD3005P V4.2 SN:59834414"): the reply ends when the line falls
// quiet. A short identity is still the identity, and "Error" means nothing
// came at all.
QString UnitIdentity::identityText()
{
    const LineReply reply = ask(line.answering() ? identityWaitMs : LineExchange::silentProbeMs, identityBoundMs);
    return reply.bytes.isEmpty() ? noReplyText() : replyText(reply.bytes);
}

// A unit that does not answer a bare request may be one of the newer units
// that take a request only when it ends in LF; it is asked once more so,
// unless a late answer to the bare request showed a classic unit. A supply
// known to be silent is probed with the LF request alone, which units of both
// dialects answer; an answer that comes after the probe shows at the next
// exchange, and the identity is then asked with the full waits. What came
// that is no identity (a status byte, a late number, two answers run
// together) is asked for once more after the line is quiet, with a longer
// wait. The dialect is the one of a whole identity: LF at its end or not.
bool UnitIdentity::identify()
{
    identifying = true;
    asked = true;
    askedAtMs = line.now();
    known = false;
    qint64 bareAskedAtMs = -1;
    LineReply reply;
    const auto askIn = [&](bool dialect, int waitMs) {
        line.setLineDialect(dialect);
        if (!dialect)
            bareAskedAtMs = line.now();
        reply = ask(waitMs, identityBoundMs);
        return !reply.bytes.isEmpty();
    };
    const bool whole = line.onceMore([&](bool again) {
        if (again) {
            line.settle();
            reply = ask(identityRetryWaitMs, identityRetryWaitMs);
        } else if (!line.answering()) {
            // Units of both dialects answer the request ending in LF, unless
            // a unit of the dialect still holds a bare request's bytes and
            // would read both as one line: then the bare one goes.
            askIn(!line.bareRequestHeld(), LineExchange::silentProbeMs);
        } else if (!askIn(false, identityWaitMs) && line.portOpen()) {
            // A late answer to the bare request shows a classic unit.
            if (!line.settle())
                askIn(true, identityWaitMs);
        }
        return LineExchange::wellFormed(reply);
    });
    // A unit that always pauses at the same place inside its identity is read
    // whole when the quiet that ends it is longer than the pause.
    if (whole && !modelOf(reply.bytes).known() && line.portOpen()) {
        line.settle();
        line.setTextQuietMs(identityPauseQuietMs);
        const LineReply longer = ask(identityRetryWaitMs, identityRetryWaitMs);
        line.setTextQuietMs(LineExchange::replyGapMs);
        if (LineExchange::wellFormed(longer))
            reply = longer;
    }
    known = whole;
    // A unit that spoke was asked; a silent one stays lost.
    if (!reply.bytes.isEmpty() || whole)
        unitLost = false;
    // A classic unit found through the LF request answered the bare one late,
    // and answers the LF request after the same time: that reply is let come
    // and go before the next request.
    const bool classicThroughLf = whole && line.lineDialect() && !reply.bytes.endsWith('\n');
    if (classicThroughLf && bareAskedAtMs >= 0)
        line.learnUnitLatency(static_cast<int>(reply.firstAtMs - bareAskedAtMs), true);
    else
        line.learnUnitLatency(whole ? reply.latencyMs : 0, classicThroughLf);
    line.setLineDialect(whole && reply.bytes.endsWith('\n'));
    model = modelOf(whole ? reply.bytes : QByteArray());
    // The tool's --rating is for the first unlisted unit it meets.
    if (whole && !model.known() && nextUnknownRating && !statedRatings.contains(model.identity)) {
        statedRatings.insert(model.identity, *nextUnknownRating);
        nextUnknownRating.reset();
    }
    line.paceNext();
    identifying = false;
    return whole;
}

void UnitIdentity::forget()
{
    known = false;
    unitLost = true;
    model = modelOf(QByteArray());
}

UnitFollowUp UnitIdentity::afterExchange(bool heard) const
{
    if (identifying)
        return UnitFollowUp::None;
    if (!heard)
        return known && line.silentForMs() >= silentUnitMs ? UnitFollowUp::Forget : UnitFollowUp::None;
    if (asked && !known && (unitLost || line.now() - askedAtMs >= identifyAgainAfterMs))
        return UnitFollowUp::AskAgain;
    return UnitFollowUp::None;
}

std::optional<StatedRating> UnitIdentity::statedRatingNow() const
{
    if (!known || model.known() || !statedRatings.contains(model.identity))
        return std::nullopt;
    return statedRatings.value(model.identity);
}
