// Next-token logits for several token sequences that continue one shared anchor, evaluated
// in a context of several sequences with unified memory: the cached context of a constrained
// generation. Sequences share the cells of the anchor and of their parents instead of
// holding copies, and the prompt in its own sequence stays untouched.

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

llama_seq_id workingSequence(size_t slot)
{
    return static_cast<llama_seq_id>(LlamaRuntimeCore::firstBeamWorkingSequence + static_cast<int64_t>(slot));
}

}  // namespace

std::vector<std::vector<float>> LlamaRuntimeCore::evaluateBeamSequences(
    llama_context* context, const llama_vocab* vocabulary, std::span<const int32_t> anchor,
    const std::vector<std::vector<int32_t>>& sequences)
{
    if (sequences.empty()) {
        return {};
    }
    size_t longest = 0;
    for (const std::vector<int32_t>& sequence : sequences) {
        longest = std::max(longest, sequence.size());
    }
    const int64_t contextWindowTokens = preparedRuntime_->contextWindowTokens;
    if (static_cast<int64_t>(anchor.size() + longest) > contextWindowTokens) {
        throw LlamaRuntimeError::generationFailed("The beam prompt exceeded the llama context window.");
    }
    if (static_cast<int64_t>(llama_n_seq_max(context)) < beamContextSequences) {
        throw LlamaRuntimeError::generationFailed("Unable to access llama memory for beam decoding.");
    }
    prepareBeamAnchor(context, vocabulary, anchor);

    BeamRows rows(sequences.size());
    std::vector<PendingBeamSequence> pending;
    for (size_t index = 0; index < sequences.size(); ++index) {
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
    if (expandBeamIncrementally(context, vocabulary, anchor.size(), pending, beamWorkingSequences, rows)) {
        return rows;
    }
    int64_t width = beamWorkingSequences;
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
            beamDecodeState_.frontier[*pending[slot].tokens] = workingSequence(slot);
        }
    }
    return rows;
}

void LlamaRuntimeCore::prepareBeamAnchor(llama_context* context, const llama_vocab* vocabulary,
                                         std::span<const int32_t> anchor)
{
    BeamDecodeState& state = beamDecodeState_;
    if (state.anchorSequence && state.anchorEndLogits && std::ranges::equal(state.anchorTokens, anchor)) {
        return;
    }
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        throw LlamaRuntimeError::generationFailed("Unable to access llama memory for beam anchor setup.");
    }
    state.frontier.clear();
    // The spans of the old anchor's requests serve nothing any more.
    clearBeamWorkingSequences(memory);
    archiveBeamAnchor(memory);

    int64_t target = firstBeamAnchorSequence;
    while (std::ranges::any_of(state.anchorHistory,
                               [&](const BeamAnchorHistoryEntry& entry) { return entry.sequence == target; })) {
        ++target;
    }
    api_->memorySeqRm(memory, static_cast<llama_seq_id>(target), 0, -1);
    size_t start = 0;
    if (const std::optional<BeamAnchorHistoryEntry> archived = bestArchivedAnchor(anchor)) {
        // The new anchor shares the cells of the longest held anchor it begins with.
        start = archived->tokens.size();
        api_->memorySeqCp(memory, static_cast<llama_seq_id>(archived->sequence), static_cast<llama_seq_id>(target), 0,
                          static_cast<llama_pos>(start));
    }
    // The sequence holds exactly anchorTokens at every point, also when a decode fails.
    state.anchorTokens.assign(anchor.begin(), anchor.begin() + static_cast<std::ptrdiff_t>(start));
    state.anchorSequence = target;
    state.anchorEndLogits.reset();
    const auto chunkSize = static_cast<size_t>(std::max<int64_t>(preparedRuntime_->batchSize, 1));
    for (size_t chunkStart = start; chunkStart < anchor.size(); chunkStart += chunkSize) {
        const size_t end = std::min(anchor.size(), chunkStart + chunkSize);
        LlamaBatch batch(static_cast<int32_t>(end - chunkStart));
        for (size_t index = chunkStart; index < end; ++index) {
            batch.add(anchor[index], static_cast<llama_pos>(index), static_cast<llama_seq_id>(target),
                      index + 1 == anchor.size());
        }
        decodeBeamBatch(context, batch.get(), "llama_decode failed while evaluating beam tokens.");
        state.anchorTokens.insert(state.anchorTokens.end(), anchor.begin() + static_cast<std::ptrdiff_t>(chunkStart),
                                  anchor.begin() + static_cast<std::ptrdiff_t>(end));
    }
    state.anchorEndLogits = anchor.empty() ? std::vector<float>{} : logitsRow(context, vocabulary, -1);
}

void LlamaRuntimeCore::archiveBeamAnchor(llama_memory_t memory)
{
    BeamDecodeState& state = beamDecodeState_;
    if (state.anchorTokens.empty() || !state.anchorSequence || !state.anchorEndLogits) {
        if (state.anchorSequence && *state.anchorSequence != promptSequence) {
            api_->memorySeqRm(memory, static_cast<llama_seq_id>(*state.anchorSequence), 0, -1);
        }
        return;
    }
    const auto release = [&](const BeamAnchorHistoryEntry& entry) {
        if (entry.sequence != promptSequence && entry.sequence != *state.anchorSequence) {
            api_->memorySeqRm(memory, static_cast<llama_seq_id>(entry.sequence), 0, -1);
        }
    };
    std::erase_if(state.anchorHistory, [&](const BeamAnchorHistoryEntry& entry) {
        const bool same = entry.tokens == state.anchorTokens;
        if (same) {
            release(entry);
        }
        return same;
    });
    state.anchorHistory.push_back({state.anchorTokens, *state.anchorSequence});
    while (state.anchorHistory.size() > maxBeamAnchorHistory) {
        release(state.anchorHistory.front());
        state.anchorHistory.erase(state.anchorHistory.begin());
    }
}

std::optional<LlamaRuntimeCore::BeamAnchorHistoryEntry> LlamaRuntimeCore::bestArchivedAnchor(
    std::span<const int32_t> anchor) const
{
    const BeamAnchorHistoryEntry* best = nullptr;
    for (const BeamAnchorHistoryEntry& entry : beamDecodeState_.anchorHistory) {
        // Later entries are newer, so one of equal length replaces the earlier.
        if (entry.tokens.size() < anchor.size() && beginsWith(anchor, entry.tokens) &&
            (best == nullptr || entry.tokens.size() >= best->tokens.size())) {
            best = &entry;
        }
    }
    return best == nullptr ? std::nullopt : std::optional(*best);
}

void LlamaRuntimeCore::decodeBeamBatch(llama_context* context, const llama_batch& batch, const char* failure)
{
    // llama.cpp answers 1 without touching the memory when it has no room for the batch.
    int32_t answer = api_->decode(context, batch);
    while (answer == 1 && releaseBeamRoom(context)) {
        answer = api_->decode(context, batch);
    }
    if (answer != 0) {
        throw LlamaRuntimeError::generationFailed(failure);
    }
}

bool LlamaRuntimeCore::releaseBeamRoom(llama_context* context)
{
    BeamDecodeState& state = beamDecodeState_;
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        return false;
    }
    // Archived anchors first: they only save later anchors some decoding.
    bool released = false;
    std::erase_if(state.anchorHistory, [&](const BeamAnchorHistoryEntry& entry) {
        if (entry.sequence == promptSequence || entry.sequence == state.anchorSequence) {
            return false;
        }
        api_->memorySeqRm(memory, static_cast<llama_seq_id>(entry.sequence), 0, -1);
        released = true;
        return true;
    });
    if (released) {
        return true;
    }
    // Then the cached prompt, unless the search runs on it: the next request evaluates it again.
    if (!state.promptReleased && promptCache_ && promptCache_->context.get() == context &&
        state.anchorSequence != promptSequence) {
        api_->memorySeqRm(memory, static_cast<llama_seq_id>(promptSequence), 0, -1);
        std::erase_if(state.anchorHistory,
                      [](const BeamAnchorHistoryEntry& entry) { return entry.sequence == promptSequence; });
        state.promptReleased = true;
        return true;
    }
    return false;
}

void LlamaRuntimeCore::clearBeamWorkingSequences(llama_memory_t memory)
{
    for (size_t slot = 0; slot < static_cast<size_t>(beamWorkingSequences); ++slot) {
        api_->memorySeqRm(memory, workingSequence(slot), 0, -1);
    }
}

void LlamaRuntimeCore::shareAnchor(llama_memory_t memory, llama_seq_id target) const
{
    const BeamDecodeState& state = beamDecodeState_;
    if (state.anchorSequence && !state.anchorTokens.empty()) {
        api_->memorySeqCp(memory, static_cast<llama_seq_id>(*state.anchorSequence), target, 0,
                          static_cast<llama_pos>(state.anchorTokens.size()));
    }
}

void LlamaRuntimeCore::endBeamEvaluation(llama_context* context) noexcept
{
    if (const llama_memory_t memory = llama_get_memory(context)) {
        const auto sequences = static_cast<llama_seq_id>(llama_n_seq_max(context));
        for (llama_seq_id sequence = 0; sequence < sequences; ++sequence) {
            if (sequence != promptSequence) {
                api_->memorySeqRm(memory, sequence, 0, -1);
            }
        }
    }
    if (beamDecodeState_.promptReleased && promptCache_ && promptCache_->context.get() == context) {
        promptCache_->promptBytes.clear();
        promptCache_->promptTokens.clear();
    }
    beamDecodeState_ = {};
}

bool LlamaRuntimeCore::expandBeamIncrementally(llama_context* context, const llama_vocab* vocabulary,
                                               size_t anchorLength, std::span<const PendingBeamSequence> pending,
                                               int64_t width, BeamRows& rows)
{
    BeamDecodeState& state = beamDecodeState_;
    // The request's one batch must fit the context's batch size.
    if (!state.anchorSequence || static_cast<int64_t>(pending.size()) > width ||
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
    std::vector<llama_seq_id> freeIDs;
    for (size_t slot = 0; slot < static_cast<size_t>(width); ++slot) {
        const llama_seq_id id = workingSequence(slot);
        const bool used = std::ranges::any_of(
            groups, [&](const Group& group) { return !group.parent.empty() && state.frontier.at(group.parent) == id; });
        if (!used) {
            freeIDs.push_back(id);
        }
    }
    struct Plan {
        size_t index;
        llama_seq_id seq;
        size_t position;
        int32_t token;
        std::span<const int32_t> suffix;
    };
    std::vector<Plan> plans;
    size_t nextFree = 0;
    for (const Group& group : groups) {
        for (size_t childIndex = 0; childIndex < group.children.size(); ++childIndex) {
            const Child& child = group.children[childIndex];
            llama_seq_id seq = 0;
            if (childIndex == 0 && !group.parent.empty()) {
                seq = static_cast<llama_seq_id>(state.frontier.at(group.parent));
            } else {
                if (nextFree == freeIDs.size()) {
                    return false;
                }
                // Another child shares the cells of its parent (or of the anchor) before any
                // token of this request is decoded.
                seq = freeIDs[nextFree++];
                api_->memorySeqRm(memory, seq, 0, -1);
                if (group.parent.empty()) {
                    shareAnchor(memory, seq);
                } else {
                    api_->memorySeqCp(memory, static_cast<llama_seq_id>(state.frontier.at(group.parent)), seq, -1, -1);
                }
            }
            plans.push_back({child.index, seq, anchorLength + group.parent.size(), child.token, child.suffix});
        }
    }
    // Sequences that no plan uses held spans of earlier requests; their cells go back.
    for (size_t index = nextFree; index < freeIDs.size(); ++index) {
        api_->memorySeqRm(memory, freeIDs[index], 0, -1);
    }
    LlamaBatch batch(static_cast<int32_t>(plans.size()));
    for (const Plan& plan : plans) {
        batch.add(plan.token, static_cast<llama_pos>(plan.position), plan.seq, true);
    }
    const int32_t answer = api_->decode(context, batch.get());
    if (answer == 1) {
        return false;  // no room: the batched path starts the sequences afresh
    }
    if (answer != 0) {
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
                                         std::span<const PendingBeamSequence> chunk, BeamRows& rows)
{
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        throw LlamaRuntimeError::generationFailed("Unable to access llama memory for beam decoding.");
    }
    clearBeamWorkingSequences(memory);
    for (size_t slot = 0; slot < chunk.size(); ++slot) {
        shareAnchor(memory, workingSequence(slot));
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
            items.push_back({tokens[k], static_cast<llama_pos>(anchorLength + k), workingSequence(slot),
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
        decodeBeamBatch(context, batch.get(), "llama_decode failed during batched beam expansion.");
        for (size_t index = start; index < end; ++index) {
            if (items[index].rowIndex) {
                rows[*items[index].rowIndex] = logitsRow(context, vocabulary, static_cast<int32_t>(index - start));
            }
        }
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
