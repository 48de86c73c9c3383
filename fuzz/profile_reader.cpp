// Opens arbitrary bytes as an autocomplete profile; when they open, asks every query with ids
// and trie states inside and outside the file's tables, checks that the answers agree with
// each other, and runs the self-check. The sanitizers catch any read outside the buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/Bytes.h"
#include "profile/ACPFBuffer.h"
#include "profile/ACPFOpenError.h"
#include "profile/MmapAutocompleteProfile.h"
#include "profile/ProfileSelfCheck.h"

namespace {

using quillora::CompletionMode;
using quillora::MmapAutocompleteProfile;
using quillora::TrieState;
using quillora::foundation::Bytes;

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A few ids at each end of the vocabulary, the ids around its size and the extremes.
std::vector<int32_t> probeIDs(int64_t vocabularySize)
{
    std::vector<int32_t> ids{-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    const auto add = [&](int64_t id) {
        if (id >= std::numeric_limits<int32_t>::min() && id <= std::numeric_limits<int32_t>::max()) {
            ids.push_back(static_cast<int32_t>(id));
        }
    };
    for (int64_t id = 0; id < 16 && id < vocabularySize; ++id) {
        add(id);
    }
    for (int64_t delta = -4; delta <= 4; ++delta) {
        add(vocabularySize + delta);
    }
    return ids;
}

void queryToken(const MmapAutocompleteProfile& profile, int32_t id, std::span<const uint8_t> tail)
{
    const std::optional<quillora::TokenProfileRecord> record = profile.record(id);
    const Bytes bytes = profile.tokenBytes(id);
    require(!record || record->bytes == bytes);
    require(profile.tokenBytesEqual(id, bytes) == (record ? std::optional(true) : std::nullopt));
    require(profile.withTokenBytes(id, [](std::span<const uint8_t> lent) { return lent.size(); }) ==
            (record ? std::optional(bytes.size()) : std::nullopt));
    require(profile.matchesRemainingPrefix(id, {}));
    require(!record || profile.matchesRemainingPrefix(id, bytes));
    (void)profile.matchesRemainingPrefix(id, tail);
    for (CompletionMode mode : quillora::allCompletionModes) {
        const bool suppressed = profile.isSuppressed(id, mode);
        require(suppressed == profile.isSuppressed(id, mode, false));
        require(suppressed || record);
        (void)profile.isSuppressed(id, mode, true);
        (void)profile.bias(id, mode);
        (void)profile.bias(id, mode, true);
    }
    require(profile.displayWidth(id) == (record ? record->displayWidth : 0));
    (void)profile.stopBehavior(id);
    (void)profile.rawRecord(id);

    const std::optional<TrieState> advanced = profile.advance(TrieState{}, id);
    if (profile.trieContainsToken(id, TrieState{})) {
        require(advanced.has_value());
    }
    if (advanced && !bytes.empty()) {
        require(profile.walkTrie(bytes) == advanced);
    }
    for (TrieState state : {TrieState{1}, TrieState{profile.trieNodeCount()}, TrieState{UINT32_MAX}}) {
        (void)profile.advance(state, id);
        (void)profile.trieContainsToken(id, state);
    }
}

void queryTrie(const MmapAutocompleteProfile& profile, std::span<const uint8_t> tail)
{
    require(profile.walkTrie({}) == TrieState{});
    for (size_t length = 1; length <= tail.size(); length *= 2) {
        if (const std::optional<TrieState> state = profile.walkTrie(tail.first(length))) {
            require(state->nodeIndex < profile.trieNodeCount());
            (void)profile.terminalToken(*state);
        }
    }
    const uint32_t nodes = profile.trieNodeCount();
    for (uint32_t node : {0u, 1u, nodes - 1, nodes, UINT32_MAX}) {
        (void)profile.terminalToken(TrieState{node});
    }
}

void queryListsAndStrings(const MmapAutocompleteProfile& profile)
{
    for (quillora::SpecialList list : quillora::allSpecialLists) {
        const quillora::SpecialListSlice slice = profile.specialList(list);
        require(profile.specialListFits(list) || slice.empty());
        require(slice.toVector().size() == slice.size());  // reads every id
    }
    (void)profile.validationStrings();
    (void)profile.buildDate();
    (void)profile.tokenizerHash();
}

// A tiny vocabulary for the self-check's round trip: four known ids, every other one fails.
Bytes sourceBytes(int64_t id)
{
    static const std::vector<Bytes> tokens{{'a'}, {'b'}, {'a', 'b'}, {}};
    if (id < 0 || id >= static_cast<int64_t>(tokens.size())) {
        throw std::out_of_range("no token " + std::to_string(id));
    }
    return tokens[static_cast<size_t>(id)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<MmapAutocompleteProfile> profile;
    try {
        profile.emplace(quillora::ACPFBuffer::fromBytes(Bytes(data, data + size)));
    } catch (const quillora::ACPFOpenError&) {
        return 0;
    }
    const std::span<const uint8_t> tail = std::span(data, size).last(std::min<size_t>(size, 16));
    for (int32_t id : probeIDs(profile->vocabularySize())) {
        queryToken(*profile, id, tail);
    }
    queryTrie(*profile, tail);
    queryListsAndStrings(*profile);

    const auto report = quillora::ProfileSelfCheck::run(*profile, sourceBytes, 8);
    require(report.checksRun.size() == 6 && report.failures.size() <= 6);
    return 0;
}
