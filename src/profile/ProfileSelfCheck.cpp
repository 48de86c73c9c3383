#include "profile/ProfileSelfCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "profile/ACPF.h"
#include "profile/BiasMode.h"
#include "profile/CompletionMode.h"
#include "profile/SpecialList.h"
#include "profile/TrieOrder.h"

namespace quillora::ProfileSelfCheck {

namespace {

using Flags = TokenProfileFlags;

constexpr int64_t largestTokenID = std::numeric_limits<int32_t>::max();

// Calls `body` with every id that can have a stored record: below the vocabulary size, within
// the token table and representable as a token id. The reader answers every other id as
// outside the vocabulary, so the checks that walk every id stop there; everyIDHasRecord
// reports the rest.
int64_t storedIDCount(const MmapAutocompleteProfile& profile)
{
    const auto tableRecords = static_cast<int64_t>(profile.section(SectionKind::tokenTable).length / ACPF::recordSize);
    return std::max<int64_t>(0, std::min({profile.vocabularySize(), tableRecords, largestTokenID + 1}));
}

template <typename Body>
void forEachStoredID(const MmapAutocompleteProfile& profile, Body&& body)
{
    const int64_t bound = storedIDCount(profile);
    for (int64_t id = 0; id < bound; ++id) {
        body(static_cast<int32_t>(id));
    }
}

void everyIDHasRecord(const MmapAutocompleteProfile& profile)
{
    for (int64_t id = 0; id < profile.vocabularySize(); ++id) {
        // Whether the record and its bytes can be read, without copying the bytes.
        if (id > largestTokenID ||
            !profile.withTokenBytes(static_cast<int32_t>(id), [](std::span<const uint8_t>) { return true; })) {
            throw Failure{"everyIDHasRecord", "missing record for token id " + std::to_string(id)};
        }
    }
}

// The length a record declares is compared, so that a record whose bytes the reader refuses
// to lend is still caught here.
void bytesBlobBounds(const MmapAutocompleteProfile& profile)
{
    const uint64_t blobLength = profile.tokenBytesBlobLength();
    forEachStoredID(profile, [&](int32_t id) {
        const uint32_t length = profile.rawRecord(id)->bytesLen;
        if (length > blobLength) {
            throw Failure{"bytesBlobBounds", "token " + std::to_string(id) + " bytes length " + std::to_string(length) +
                                                 " exceeds blob length " + std::to_string(blobLength)};
        }
    });
}

// The failure of one token's walk, which reached `state` as MmapAutocompleteProfile::walkTrie
// does, or none; the failure texts are made only on failure.
std::optional<Failure> triePresenceOf(const MmapAutocompleteProfile& profile, int32_t id,
                                      std::span<const uint8_t> bytes, std::optional<TrieState> state)
{
    const auto token = [id] { return "token " + std::to_string(id); };
    if (!state) {
        return Failure{"triePresence", token() + " bytes not walkable from root"};
    }
    const auto node = [&state] { return std::to_string(state->nodeIndex); };
    const std::optional<int32_t> terminal = profile.terminalToken(*state);
    if (!terminal) {
        return Failure{"triePresence", token() + " reached non-terminal state " + node()};
    }
    if (*terminal != id && !profile.tokenBytesEqual(*terminal, bytes).value_or(false)) {
        return Failure{"triePresence", token() + " reached state " + node() +
                                           " but terminal=" + std::to_string(*terminal) + " has different bytes"};
    }
    return std::nullopt;
}

// Every token is walked from the root, in the order of its bytes rather than of its id: a
// walk then starts from the node where it leaves the previous token's path, and the nodes of
// neighbouring walks stay in the cache, where walks in id order reach nodes far apart in a
// trie of megabytes. The failure reported is the one of the smallest id, as a walk in id order
// would find first. Bytes are lent in place.
void triePresence(const MmapAutocompleteProfile& profile)
{
    const Flags notInTrie = Flags::special | Flags::excluded | Flags::emoji | Flags::chatMarker;
    // Sixteen bytes a token: these arrays are fresh memory, which costs more than the few
    // record loads that find the bytes of each token again while walking.
    struct Walk {
        uint64_t key;
        int32_t id;
    };
    std::vector<Walk> walks;
    walks.reserve(static_cast<size_t>(storedIDCount(profile)));
    forEachStoredID(profile, [&](int32_t id) {
        const std::optional<TokenProfileRecordRaw> record = profile.rawRecord(id);
        if (!record || Flags(record->flags).containsAny(notInTrie)) {
            return;
        }
        profile.withTokenBytes(id, [&](std::span<const uint8_t> bytes) {
            if (!bytes.empty()) {
                walks.push_back({trieOrderKey(bytes), id});
            }
            return 0;
        });
    });
    const auto bytesOf = [&profile](int32_t id) {
        return *profile.withTokenBytes(id, [](std::span<const uint8_t> bytes) { return bytes; });
    };
    std::sort(walks.begin(), walks.end(), [&](const Walk& a, const Walk& b) {
        return a.key != b.key ? a.key < b.key : std::ranges::lexicographical_compare(bytesOf(a.id), bytesOf(b.id));
    });
    // path[d] is the node the previous walk reached after d bytes; path[0] is the root. A walk
    // that stopped early keeps the nodes it reached, and the next walk that shares the byte it
    // stopped at stops there too.
    std::vector<TrieState> path{TrieState{0}};
    std::span<const uint8_t> previous;
    std::optional<Failure> first;
    int32_t firstID = 0;
    for (const Walk& walk : walks) {
        if (first && walk.id >= firstID) {
            continue;
        }
        const std::span<const uint8_t> bytes = bytesOf(walk.id);
        const auto shared = static_cast<size_t>(std::ranges::mismatch(previous, bytes).in2 - bytes.begin());
        path.resize(std::min(shared + 1, path.size()));
        while (path.size() <= bytes.size()) {
            const std::optional<TrieState> next = profile.step(path.back(), bytes[path.size() - 1]);
            if (!next) {
                break;
            }
            path.push_back(*next);
        }
        previous = bytes;
        // As walkTrie answers: the node reached, none when the walk stopped early at the root.
        const bool stoppedAtRoot = path.size() <= bytes.size() && path.back().nodeIndex == 0;
        const std::optional<TrieState> state = stoppedAtRoot ? std::nullopt : std::optional(path.back());
        if (std::optional<Failure> failure = triePresenceOf(profile, walk.id, bytes, state)) {
            first = std::move(failure);
            firstID = walk.id;
        }
    }
    if (first) {
        throw *first;
    }
}

void specialListsSorted(const MmapAutocompleteProfile& profile)
{
    for (SpecialList list : allSpecialLists) {
        const std::string name = "list " + std::string(caseName(list));
        if (!profile.specialListFits(list)) {
            throw Failure{"specialListsSorted", name + " runs past the end of its section"};
        }
        const SpecialListSlice ids = profile.specialList(list);
        for (size_t i = 1; i < ids.size(); ++i) {
            const int32_t previous = ids[i - 1];
            const int32_t current = ids[i];
            if (current <= previous) {
                throw Failure{"specialListsSorted", name + " is not strictly ascending at index " + std::to_string(i) +
                                                        ": " + std::to_string(previous) + " then " +
                                                        std::to_string(current)};
            }
        }
    }
}

// The singleLine table is reached through prose with the single-line flag; the other modes
// through the completion mode of the same name.
void biasOverridesValid(const MmapAutocompleteProfile& profile)
{
    for (BiasMode mode : allBiasModes) {
        const bool singleLine = mode == BiasMode::singleLine;
        const CompletionMode completionMode = singleLine ? CompletionMode::prose
                                                         : allCompletionModes[static_cast<size_t>(mode)];
        forEachStoredID(profile, [&](int32_t id) {
            if (std::isnan(profile.bias(id, completionMode, singleLine))) {
                throw Failure{"biasOverridesValid",
                              "token " + std::to_string(id) + " has NaN bias in mode " + std::string(caseName(mode))};
            }
        });
    }
}

void bytesRoundTripSampled(const MmapAutocompleteProfile& profile, const ByteSource& byteSource, int64_t sampleCount)
{
    const int64_t vocabularySize = profile.vocabularySize();
    if (vocabularySize < 1) {
        return;
    }
    const int64_t step = std::max<int64_t>(1, vocabularySize / std::max<int64_t>(1, sampleCount));
    for (int64_t id = 0; id < vocabularySize; id += step) {
        foundation::Bytes expected;
        try {
            expected = byteSource(id);
        } catch (const std::exception& error) {
            throw Failure{"bytesRoundTripSampled", "source failed for id " + std::to_string(id) + ": " + error.what()};
        }
        // An id beyond the largest token id is outside the vocabulary for the reader.
        const foundation::Bytes stored = profile.tokenBytes(id > largestTokenID ? -1 : static_cast<int32_t>(id));
        if (expected != stored) {
            throw Failure{"bytesRoundTripSampled", "token " + std::to_string(id) + " bytes mismatch (source " +
                                                       std::to_string(expected.size()) + " bytes, profile " +
                                                       std::to_string(stored.size()) + " bytes)"};
        }
    }
}

}  // namespace

std::string Failure::description() const { return "[" + check + "] " + detail; }

Report run(const MmapAutocompleteProfile& profile, const ByteSource& byteSource, int64_t sampleCount)
{
    std::vector<std::pair<std::string, std::function<void()>>> checks{
        {"everyIDHasRecord", [&] { everyIDHasRecord(profile); }},
        {"bytesBlobBounds", [&] { bytesBlobBounds(profile); }},
        {"triePresence", [&] { triePresence(profile); }},
        {"specialListsSorted", [&] { specialListsSorted(profile); }},
        {"biasOverridesValid", [&] { biasOverridesValid(profile); }},
    };
    if (byteSource) {
        checks.emplace_back("bytesRoundTripSampled", [&] { bytesRoundTripSampled(profile, byteSource, sampleCount); });
    }
    Report report;
    for (const auto& [name, check] : checks) {
        report.checksRun.push_back(name);
        try {
            check();
        } catch (const Failure& failure) {
            report.failures.push_back(failure);
        } catch (const std::exception& error) {
            report.failures.push_back({name, std::string("unexpected error: ") + error.what()});
        } catch (...) {
            report.failures.push_back({name, "unexpected error: unknown error"});
        }
    }
    return report;
}

}  // namespace quillora::ProfileSelfCheck
