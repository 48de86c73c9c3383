// Next-token logits for several token sequences that continue one shared anchor, evaluated in
// the multi-sequence context of a constrained generation with sequence snapshots.

#include <algorithm>
#include <ranges>

#include "local_models/LlamaBatch.h"
#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/RuntimeHardwareProfile.h"

namespace quillora {

namespace {

bool beginsWith(std::span<const int32_t> tokens, std::span<const int32_t> start)
{
    return start.size() <= tokens.size() && std::ranges::equal(start, tokens.first(start.size()));
}

// How many anchor-plus-sequence spans fit into the context's unified memory at once, within
// the context's sequences and at least 1.
int64_t spansThatFit(int64_t contextWindowTokens, size_t spanLength, int64_t sequenceCount)
{
    const int64_t fit = contextWindowTokens / std::max<int64_t>(1, static_cast<int64_t>(spanLength));
    return std::max<int64_t>(std::min(fit, sequenceCount), 1);
}

}  // namespace

std::vector<std::vector<float>> LlamaRuntimeCore::evaluateBeamSequences(
    llama_context* context, const llama_vocab* vocabulary, std::span<const int32_t> anchor,
    const std::vector<std::vector<int32_t>>& sequences)
{
    if (sequences.empty()) {
        return {};
    }
    const auto n = static_cast<int64_t>(llama_n_seq_max(context));
    size_t longest = 0;
    for (const std::vector<int32_t>& sequence : sequences) {
        longest = std::max(longest, sequence.size());
    }
    const int64_t contextWindowTokens = preparedRuntime_->contextWindowTokens;
    if (static_cast<int64_t>(anchor.size() + longest) > contextWindowTokens) {
        throw LlamaRuntimeError::generationFailed("The beam prompt exceeded the llama context window.");
    }
    prepareBeamAnchor(context, vocabulary, anchor);

    BeamRows rows(sequences.size());
    std::vector<PendingBeamSequence> pending;
    size_t longestPending = 0;
    for (size_t index = 0; index < sequences.size(); ++index) {
        longestPending = std::max(longestPending, sequences[index].size());
        if (sequences[index].empty()) {
            // Nothing was decoded for an empty anchor, so there are no logits to give.
            rows[index] = beamDecodeState_.anchorEndLogits.value_or(std::vector<float>{});
            beamDecodeState_.frontier.clear();
        } else {
            pending.push_back({index, &sequences[index]});
        }
    }
    if (pending.empty()) {
        return rows;
    }
    int64_t width = spansThatFit(contextWindowTokens, anchor.size() + longestPending, n);
    if (expandBeamIncrementally(context, vocabulary, anchor.size(), pending, width, rows)) {
        return rows;
    }
    if (RuntimeHardwareProfile::current().chipFamily == platform::ChipFamily::intel) {
        width = std::min<int64_t>(width, 2);
    }
    beamDecodeState_.frontier.clear();
    const auto chunkSize = static_cast<size_t>(width);
    for (size_t start = 0; start < pending.size(); start += chunkSize) {
        const size_t end = std::min(pending.size(), start + chunkSize);
        expandBeamBatched(context, vocabulary, anchor.size(), std::span(pending).subspan(start, end - start), rows);
    }
    if (pending.size() <= chunkSize) {
        for (size_t slot = 0; slot < pending.size(); ++slot) {
            beamDecodeState_.frontier[*pending[slot].tokens] = static_cast<int64_t>(slot);
        }
    }
    return rows;
}

void LlamaRuntimeCore::prepareBeamAnchor(llama_context* context, const llama_vocab* vocabulary,
                                         std::span<const int32_t> anchor)
{
    BeamDecodeState& state = beamDecodeState_;
    if (state.anchorSnapshot && std::ranges::equal(state.anchorTokens, anchor)) {
        return;
    }
    state.frontier.clear();
    archiveBeamAnchor();
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        throw LlamaRuntimeError::generationFailed("Unable to access llama memory for beam anchor setup.");
    }
    size_t start = 0;
    if (state.anchorSnapshot && !state.anchorTokens.empty() && state.anchorTokens.size() < anchor.size() &&
        beginsWith(anchor, state.anchorTokens)) {
        restoreSequenceSnapshot(context, 0, *state.anchorSnapshot);
        start = state.anchorTokens.size();
    } else if (const std::optional<BeamAnchorHistoryEntry> archived = bestArchivedAnchor(anchor)) {
        restoreSequenceSnapshot(context, 0, archived->snapshot);
        start = archived->tokens.size();
    } else {
        api_->memoryClear(memory, true);
    }
    if (start > 0) {
        // The other sequences held spans that no request refers to any more; their cells are
        // given back so that the copies of the new anchor find room in the unified memory.
        for (llama_seq_id sequence = 1; sequence < static_cast<llama_seq_id>(llama_n_seq_max(context)); ++sequence) {
            api_->memorySeqRm(memory, sequence, 0, -1);
        }
    }
    const auto chunkSize = static_cast<size_t>(std::max<int64_t>(preparedRuntime_->batchSize, 1));
    for (size_t chunkStart = start; chunkStart < anchor.size(); chunkStart += chunkSize) {
        const size_t end = std::min(anchor.size(), chunkStart + chunkSize);
        LlamaBatch batch(static_cast<int32_t>(end - chunkStart));
        for (size_t index = chunkStart; index < end; ++index) {
            batch.add(anchor[index], static_cast<llama_pos>(index), 0, index + 1 == anchor.size());
        }
        if (api_->decode(context, batch.get()) != 0) {
            throw LlamaRuntimeError::generationFailed("llama_decode failed while evaluating beam tokens.");
        }
    }
    state.anchorTokens.assign(anchor.begin(), anchor.end());
    state.anchorSnapshot = captureSequenceSnapshot(context, 0);
    state.anchorEndLogits = anchor.empty() ? std::vector<float>{} : logitsRow(context, vocabulary, -1);
}

void LlamaRuntimeCore::archiveBeamAnchor()
{
    BeamDecodeState& state = beamDecodeState_;
    if (state.anchorTokens.empty() || !state.anchorSnapshot) {
        return;
    }
    std::erase_if(state.anchorSnapshotHistory,
                  [&](const BeamAnchorHistoryEntry& entry) { return entry.tokens == state.anchorTokens; });
    state.anchorSnapshotHistory.push_back({state.anchorTokens, *state.anchorSnapshot});
    if (state.anchorSnapshotHistory.size() > maxBeamAnchorHistory) {
        const auto excess = static_cast<std::ptrdiff_t>(state.anchorSnapshotHistory.size() - maxBeamAnchorHistory);
        state.anchorSnapshotHistory.erase(state.anchorSnapshotHistory.begin(),
                                          state.anchorSnapshotHistory.begin() + excess);
    }
}

std::optional<LlamaRuntimeCore::BeamAnchorHistoryEntry> LlamaRuntimeCore::bestArchivedAnchor(
    std::span<const int32_t> anchor) const
{
    const BeamAnchorHistoryEntry* best = nullptr;
    for (const BeamAnchorHistoryEntry& entry : beamDecodeState_.anchorSnapshotHistory) {
        // Later entries are newer, so one of equal length replaces the earlier.
        if (entry.tokens.size() < anchor.size() && beginsWith(anchor, entry.tokens) &&
            (best == nullptr || entry.tokens.size() >= best->tokens.size())) {
            best = &entry;
        }
    }
    return best == nullptr ? std::nullopt : std::optional(*best);
}

bool LlamaRuntimeCore::expandBeamIncrementally(llama_context* context, const llama_vocab* vocabulary,
                                               size_t anchorLength, std::span<const PendingBeamSequence> pending,
                                               int64_t width, BeamRows& rows)
{
    BeamDecodeState& state = beamDecodeState_;
    // Every sequence holds its own copy of the anchor, so the request must fit the window too,
    // and its one batch must fit the context's batch size.
    if (!state.anchorSnapshot || static_cast<int64_t>(pending.size()) > width ||
        static_cast<int64_t>(pending.size()) > preparedRuntime_->batchSize) {
        return false;
    }
    struct Child {
        size_t index;
        std::span<const int32_t> suffix;
        int32_t token;
    };
    struct Group {
        std::vector<int32_t> parent;
        std::vector<Child> children;
    };
    std::vector<Group> groups;
    for (const PendingBeamSequence& entry : pending) {
        const std::vector<int32_t>& suffix = *entry.tokens;
        if (suffix.empty()) {
            return false;
        }
        std::vector<int32_t> parent(suffix.begin(), suffix.end() - 1);
        if (!parent.empty() && !state.frontier.contains(parent)) {
            return false;
        }
        auto group = std::ranges::find(groups, parent, &Group::parent);
        if (group == groups.end()) {
            groups.push_back({std::move(parent), {}});
            group = groups.end() - 1;
        }
        group->children.push_back({entry.index, suffix, suffix.back()});
    }
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        return false;
    }
    const auto n = static_cast<int64_t>(llama_n_seq_max(context));
    std::vector<int64_t> freeIDs;
    for (int64_t id = 0; id < n; ++id) {
        const bool used = std::ranges::any_of(
            groups, [&](const Group& group) { return !group.parent.empty() && state.frontier.at(group.parent) == id; });
        if (!used) {
            freeIDs.push_back(id);
        }
    }
    // The parents' states are all taken before any sequence is overwritten or decoded.
    std::vector<std::optional<foundation::Bytes>> parentSnapshots(groups.size());
    struct Plan {
        size_t index;
        int64_t seq;
        size_t position;
        int32_t token;
        std::span<const int32_t> suffix;
    };
    std::vector<Plan> plans;
    size_t nextFree = 0;
    for (size_t groupIndex = 0; groupIndex < groups.size(); ++groupIndex) {
        const Group& group = groups[groupIndex];
        for (size_t childIndex = 0; childIndex < group.children.size(); ++childIndex) {
            const Child& child = group.children[childIndex];
            int64_t seq = 0;
            if (childIndex == 0 && !group.parent.empty()) {
                seq = state.frontier.at(group.parent);
            } else {
                if (nextFree == freeIDs.size()) {
                    return false;
                }
                seq = freeIDs[nextFree++];
                if (!group.parent.empty() && !parentSnapshots[groupIndex]) {
                    parentSnapshots[groupIndex] =
                        captureSequenceSnapshot(context, static_cast<llama_seq_id>(state.frontier.at(group.parent)));
                }
                api_->memorySeqRm(memory, static_cast<llama_seq_id>(seq), 0, -1);
                restoreSequenceSnapshot(context, static_cast<llama_seq_id>(seq),
                                        group.parent.empty() ? *state.anchorSnapshot : *parentSnapshots[groupIndex]);
            }
            plans.push_back({child.index, seq, anchorLength + group.parent.size(), child.token, child.suffix});
        }
    }
    // Sequences that no plan uses held spans of earlier requests; freeing them keeps the
    // unified memory within the room that the width promised.
    for (size_t index = nextFree; index < freeIDs.size(); ++index) {
        api_->memorySeqRm(memory, static_cast<llama_seq_id>(freeIDs[index]), 0, -1);
    }
    LlamaBatch batch(static_cast<int32_t>(plans.size()));
    for (const Plan& plan : plans) {
        batch.add(plan.token, static_cast<llama_pos>(plan.position), static_cast<llama_seq_id>(plan.seq), true);
    }
    if (api_->decode(context, batch.get()) != 0) {
        throw LlamaRuntimeError::generationFailed("llama_decode failed during incremental beam expansion.");
    }
    std::map<std::vector<int32_t>, int64_t> frontier;
    for (size_t output = 0; output < plans.size(); ++output) {
        rows[plans[output].index] = logitsRow(context, vocabulary, static_cast<int32_t>(output));
        frontier[std::vector<int32_t>(plans[output].suffix.begin(), plans[output].suffix.end())] = plans[output].seq;
    }
    state.frontier = std::move(frontier);
    return true;
}

void LlamaRuntimeCore::expandBeamBatched(llama_context* context, const llama_vocab* vocabulary, size_t anchorLength,
                                         std::span<const PendingBeamSequence> chunk, BeamRows& rows) const
{
    if (!beamDecodeState_.anchorSnapshot) {
        throw LlamaRuntimeError::generationFailed("Missing beam anchor snapshot.");
    }
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        throw LlamaRuntimeError::generationFailed("Unable to access llama memory for beam decoding.");
    }
    api_->memoryClear(memory, true);
    for (size_t slot = 0; slot < chunk.size(); ++slot) {
        restoreSequenceSnapshot(context, static_cast<llama_seq_id>(slot), *beamDecodeState_.anchorSnapshot);
    }
    // llama.cpp refuses (aborts on) a batch larger than the context's batch size, so the
    // tokens go in batches of at most that many; each row is copied right after its batch.
    struct Item {
        int32_t token;
        llama_pos position;
        llama_seq_id sequence;
        std::optional<size_t> rowIndex;
    };
    std::vector<Item> items;
    for (size_t slot = 0; slot < chunk.size(); ++slot) {
        const std::vector<int32_t>& tokens = *chunk[slot].tokens;
        for (size_t k = 0; k < tokens.size(); ++k) {
            items.push_back({tokens[k], static_cast<llama_pos>(anchorLength + k), static_cast<llama_seq_id>(slot),
                             k + 1 == tokens.size() ? std::optional(chunk[slot].index) : std::nullopt});
        }
    }
    const auto batchSize = static_cast<size_t>(std::max<int64_t>(preparedRuntime_->batchSize, 1));
    for (size_t start = 0; start < items.size(); start += batchSize) {
        const size_t end = std::min(items.size(), start + batchSize);
        LlamaBatch batch(static_cast<int32_t>(end - start));
        for (size_t index = start; index < end; ++index) {
            batch.add(items[index].token, items[index].position, items[index].sequence,
                      items[index].rowIndex.has_value());
        }
        if (api_->decode(context, batch.get()) != 0) {
            throw LlamaRuntimeError::generationFailed("llama_decode failed during batched beam expansion.");
        }
        for (size_t index = start; index < end; ++index) {
            if (items[index].rowIndex) {
                rows[*items[index].rowIndex] = logitsRow(context, vocabulary, static_cast<int32_t>(index - start));
            }
        }
    }
}

foundation::Bytes LlamaRuntimeCore::captureSequenceSnapshot(llama_context* context, llama_seq_id sequence) const
{
    const size_t size = llama_state_seq_get_size(context, sequence);
    if (size < 1) {
        throw LlamaRuntimeError::generationFailed("Unable to size beam sequence snapshot.");
    }
    foundation::Bytes snapshot(size, 0);
    if (llama_state_seq_get_data(context, snapshot.data(), snapshot.size(), sequence) < 1) {
        throw LlamaRuntimeError::generationFailed("Unable to capture beam sequence snapshot.");
    }
    return snapshot;
}

void LlamaRuntimeCore::restoreSequenceSnapshot(llama_context* context, llama_seq_id sequence,
                                               const foundation::Bytes& snapshot) const
{
    if (api_->stateSeqSetData(context, snapshot.data(), snapshot.size(), sequence) < 1) {
        throw LlamaRuntimeError::generationFailed("Unable to restore beam sequence snapshot.");
    }
}

std::vector<float> LlamaRuntimeCore::logitsRow(llama_context* context, const llama_vocab* vocabulary, int32_t output)
{
    const float* logits = llama_get_logits_ith(context, output);
    const auto vocabularySize = static_cast<size_t>(std::max(llama_vocab_n_tokens(vocabulary), 0));
    if (logits == nullptr || vocabularySize == 0) {
        return {};
    }
    return std::vector<float>(logits, logits + vocabularySize);
}

}  // namespace quillora
