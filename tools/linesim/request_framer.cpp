#include "request_framer.h"

#include "rt40_frame.h"
#include "zlt_frame.h"

namespace linesim {

namespace {

TParseResult ParseAt(std::span<const std::uint8_t> aBytes, TRequest& aRequest) {
    if (rt40::IsStartByte(aBytes[0])) return rt40::ParseRequest(aBytes, aRequest);
    if (aBytes[0] == zlt::kStartByte) return zlt::ParseRequest(aBytes, aRequest);
    return TParseResult::Invalid();
}

}  // namespace

std::vector<TRequest> TRequestFramer::Feed(std::span<const std::uint8_t> aBytes, std::uint32_t aBaudRate,
                                           TClock::time_point aNow) {
    Expire(aNow);
    if (aBaudRate != fBaudRate) Reset();
    fBaudRate = aBaudRate;
    if (aBytes.empty()) return {};
    fPending.insert(fPending.end(), aBytes.begin(), aBytes.end());
    fLastByte = aNow;

    std::vector<TRequest> requests;
    for (;;) {
        std::optional<std::size_t> firstWaiting;
        bool found = false;
        for (std::size_t pos = 0; pos < fPending.size() && !found; ++pos) {
            TRequest request;
            const TParseResult result = ParseAt(std::span(fPending).subspan(pos), request);
            if (result.fStatus == TParseResult::psFrame) {
                Discard(pos);
                fPending.erase(fPending.begin(), fPending.begin() + static_cast<std::ptrdiff_t>(result.fSize));
                requests.push_back(std::move(request));
                found = true;
            } else if (result.fStatus == TParseResult::psNeedMore && !firstWaiting) {
                firstWaiting = pos;
            }
        }
        if (!found) {
            Discard(firstWaiting.value_or(fPending.size()));
            return requests;
        }
    }
}

void TRequestFramer::Expire(TClock::time_point aNow) {
    if (!fPending.empty() && aNow - fLastByte >= kRequestGap) Reset();
}

std::optional<TRequestFramer::TClock::time_point> TRequestFramer::Deadline() const {
    if (fPending.empty()) return std::nullopt;
    return fLastByte + kRequestGap;
}

void TRequestFramer::Reset() { Discard(fPending.size()); }

void TRequestFramer::Discard(std::size_t aCount) {
    fPending.erase(fPending.begin(), fPending.begin() + static_cast<std::ptrdiff_t>(aCount));
    fDiscarded += aCount;
}

}  // namespace linesim
