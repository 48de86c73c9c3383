#include "profile/MmapAutocompleteProfile.h"

#include <algorithm>

#include "foundation/Utf8.h"
#include "profile/ACPFOpenError.h"
#include "profile/ACPFTokenizerDigest.h"
#include "profile/LittleEndian.h"
#include "profile/TrieEdge.h"

namespace quillora {

namespace {

using foundation::Bytes;
using Flags = TokenProfileFlags;

constexpr uint64_t triePreambleSize = 8;  // node count, edge count

// Whether `size` bytes from `offset` lie inside a region of `length` bytes, without overflow.
bool fits(uint64_t offset, uint64_t size, uint64_t length) { return offset <= length && size <= length - offset; }

[[noreturn]] void malformed(SectionKind kind, std::string message)
{
    throw ACPFOpenError(ACPFOpenError::malformedSectionPayload{.kind = kind, .message = std::move(message)});
}

// The bias tables: a mode count of 6, then per BiasMode a pair count and that many
// (token id, bias) pairs. A later pair for the same id replaces an earlier one. A section too
// short for the mode count holds no overrides.
std::array<std::unordered_map<uint32_t, float>, allBiasModes.size()> parseBiasTables(std::span<const uint8_t> section)
{
    std::array<std::unordered_map<uint32_t, float>, allBiasModes.size()> tables{};
    if (section.size() < 4) {
        return tables;
    }
    const uint32_t modeCount = readLittleEndian<uint32_t>(section, 0);
    if (modeCount != allBiasModes.size()) {
        malformed(SectionKind::biasTables,
                  "mode count " + std::to_string(modeCount) + " != " + std::to_string(allBiasModes.size()));
    }
    uint64_t cursor = 4;
    for (BiasMode mode : allBiasModes) {
        const std::string name(caseName(mode));
        if (!fits(cursor, 4, section.size())) {
            malformed(SectionKind::biasTables, "truncated mode " + name);
        }
        const uint32_t pairCount = readLittleEndian<uint32_t>(section, cursor);
        cursor += 4;
        if (!fits(cursor, 8 * uint64_t{pairCount}, section.size())) {
            malformed(SectionKind::biasTables,
                      "mode " + name + " declared " + std::to_string(pairCount) + " pairs but truncated");
        }
        auto& table = tables[static_cast<size_t>(mode)];
        for (uint32_t i = 0; i < pairCount; ++i, cursor += 8) {
            table.insert_or_assign(readLittleEndian<uint32_t>(section, cursor),
                                   readLittleEndian<float>(section, cursor + 4));
        }
    }
    return tables;
}

}  // namespace

MmapAutocompleteProfile::MmapAutocompleteProfile(std::shared_ptr<const ACPFBuffer> data,
                                                 std::optional<int64_t> expectedVocab,
                                                 std::optional<std::string> expectedFamily,
                                                 std::optional<ACPFTokenizerDigestValue> expectedDigest)
    : data_(std::move(data))
{
    const std::span<const uint8_t> bytes = data_->bytes();
    const auto fileSize = static_cast<int64_t>(bytes.size());

    header_ = ACPFHeaderRaw::decode(bytes);
    if (header_.magic != ACPF::magic) {
        throw ACPFOpenError(ACPFOpenError::badMagic{.found = Bytes(header_.magic.begin(), header_.magic.end())});
    }
    if (header_.endian != ACPF::endianSentinel) {
        throw ACPFOpenError(ACPFOpenError::endianMismatch{.found = header_.endian});
    }
    if (header_.version != ACPF::schemaVersion) {
        throw ACPFOpenError(
            ACPFOpenError::unsupportedVersion{.found = header_.version, .supported = ACPF::schemaVersion});
    }
    // The decoded header always holds one entry per section kind.
    static_assert(std::tuple_size_v<decltype(header_.sections)> == ACPF::sectionCount);

    // A family so long that the header area would pass 4 GiB cannot match the 32-bit declared
    // size; it is reported with the largest 32-bit value as the computed size.
    const uint64_t headerSize = ACPF::headerSizeForFamilyLength(header_.modelFamilyLen);
    const auto computed = static_cast<uint32_t>(std::min<uint64_t>(headerSize, UINT32_MAX));
    if (headerSize > UINT32_MAX || header_.headerSize != headerSize) {
        throw ACPFOpenError(ACPFOpenError::headerSizeMismatch{.declared = header_.headerSize, .computed = computed});
    }
    if (bytes.size() < headerSize) {
        throw ACPFOpenError(
            ACPFOpenError::fileTooSmall{.expected = static_cast<int64_t>(headerSize), .actual = fileSize});
    }
    modelFamily_ =
        foundation::text::decodeUtf8(bytes.subspan(ACPF::fixedHeaderSize, header_.modelFamilyLen)).value_or("");

    for (SectionKind kind : allSectionKinds) {
        const ACPFSectionRaw& entry = header_.sections[static_cast<size_t>(kind)];
        if (entry.offset % ACPF::sectionAlignment != 0) {
            throw ACPFOpenError(ACPFOpenError::sectionMisaligned{
                .kind = kind, .offset = entry.offset, .alignment = static_cast<int64_t>(ACPF::sectionAlignment)});
        }
        if (!fits(entry.offset, entry.length, bytes.size())) {
            throw ACPFOpenError(ACPFOpenError::sectionOutOfBounds{
                .kind = kind, .offset = entry.offset, .length = entry.length, .fileSize = fileSize});
        }
        sections_[static_cast<size_t>(kind)] = entry;
    }

    vocabularySize_ = header_.vocabSize;
    tokenizerDigest_ = {.lo = header_.tokenizerHashLo, .hi = header_.tokenizerHashHi};
    if (expectedVocab && *expectedVocab != vocabularySize_) {
        throw ACPFOpenError(ACPFOpenError::vocabSizeMismatch{.expected = *expectedVocab, .found = vocabularySize_});
    }
    if (expectedFamily && *expectedFamily != modelFamily_) {
        throw ACPFOpenError(ACPFOpenError::modelFamilyMismatch{.expected = *expectedFamily, .found = modelFamily_});
    }
    if (expectedDigest && *expectedDigest != tokenizerDigest_) {
        throw ACPFOpenError(
            ACPFOpenError::tokenizerDigestMismatch{.expected = *expectedDigest, .found = tokenizerDigest_});
    }

    const std::span<const uint8_t> trie = sectionBytes(SectionKind::prefixTrie);
    if (trie.size() < triePreambleSize) {
        malformed(SectionKind::prefixTrie, "trie section shorter than preamble");
    }
    trieNodeCount_ = readLittleEndian<uint32_t>(trie, 0);
    trieEdgeCount_ = readLittleEndian<uint32_t>(trie, 4);
    trieEdgesStart_ = triePreambleSize + ACPF::trieNodeSize * uint64_t{trieNodeCount_};
    if (trieEdgesStart_ + ACPF::trieEdgeSize * uint64_t{trieEdgeCount_} > trie.size()) {
        malformed(SectionKind::prefixTrie, "declared " + std::to_string(trieNodeCount_) + " nodes + " +
                                               std::to_string(trieEdgeCount_) +
                                               " edges does not fit in section length " + std::to_string(trie.size()));
    }

    biasOverrides_ = parseBiasTables(sectionBytes(SectionKind::biasTables));
    tokenizerHash_ = tokenizerDigest_.description();
}

MmapAutocompleteProfile::MmapAutocompleteProfile(const std::filesystem::path& url, std::optional<int64_t> expectedVocab,
                                                 std::optional<std::string> expectedFamily,
                                                 std::optional<ACPFTokenizerDigestValue> expectedDigest)
    : MmapAutocompleteProfile(ACPFBuffer::mapFile(url), expectedVocab, std::move(expectedFamily), expectedDigest)
{
}

MmapAutocompleteProfile::MmapAutocompleteProfile(const std::filesystem::path& url, int64_t vocabSize,
                                                 const std::function<Bytes(int32_t)>& tokenBytes,
                                                 std::string modelFamily)
    : MmapAutocompleteProfile(url, vocabSize, std::move(modelFamily),
                              ACPFTokenizerDigest::compute(vocabSize, tokenBytes))
{
}

std::span<const uint8_t> MmapAutocompleteProfile::sectionBytes(SectionKind kind) const
{
    const ACPFSectionRaw& entry = section(kind);
    return data_->bytes().subspan(entry.offset, entry.length);
}

// --- Tokens ---------------------------------------------------------------------------------

std::optional<TokenProfileRecordRaw> MmapAutocompleteProfile::rawRecord(int32_t tokenID) const
{
    if (tokenID < 0 || tokenID >= vocabularySize_) {
        return std::nullopt;
    }
    const uint64_t offset = ACPF::recordSize * static_cast<uint64_t>(tokenID);
    const std::span<const uint8_t> table = sectionBytes(SectionKind::tokenTable);
    if (!fits(offset, ACPF::recordSize, table.size())) {
        return std::nullopt;
    }
    return TokenProfileRecordRaw::load(table, offset);
}

std::optional<MmapAutocompleteProfile::Token> MmapAutocompleteProfile::tokenAt(int32_t tokenID) const
{
    const std::optional<TokenProfileRecordRaw> record = rawRecord(tokenID);
    const std::span<const uint8_t> blob = sectionBytes(SectionKind::tokenBytes);
    if (!record || !fits(record->bytesOffset, record->bytesLen, blob.size())) {
        return std::nullopt;
    }
    return Token{.record = *record, .bytes = blob.subspan(record->bytesOffset, record->bytesLen)};
}

std::optional<TokenProfileRecord> MmapAutocompleteProfile::record(int32_t tokenID) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    if (!token) {
        return std::nullopt;
    }
    return TokenProfileRecord{
        .tokenID = tokenID,
        .bytes = Bytes(token->bytes.begin(), token->bytes.end()),
        .flags = Flags(token->record.flags),
        .staticBias = token->record.staticBias,
        .displayWidth = token->record.displayWidth,
    };
}

bool MmapAutocompleteProfile::isSuppressed(int32_t tokenID, CompletionMode mode) const
{
    return isSuppressed(tokenID, mode, false);
}

bool MmapAutocompleteProfile::isSuppressed(int32_t tokenID, CompletionMode mode, bool singleLine) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    if (!token) {
        return true;
    }
    const Flags flags(token->record.flags);
    if (flags.containsAny(Flags::special | Flags::excluded | Flags::chatMarker)) {
        return true;
    }
    if (mode != CompletionMode::emoji) {
        if (flags.contains(Flags::emoji) || (mode == CompletionMode::prose && flags.contains(Flags::newline))) {
            return true;
        }
    }
    return singleLine && flags.contains(Flags::newline);
}

float MmapAutocompleteProfile::overrideFor(BiasMode mode, int32_t tokenID) const
{
    const auto& table = biasOverrides_[static_cast<size_t>(mode)];
    const auto found = table.find(static_cast<uint32_t>(tokenID));
    return found == table.end() ? 0.0f : found->second;
}

float MmapAutocompleteProfile::bias(int32_t tokenID, CompletionMode mode) const { return bias(tokenID, mode, false); }

float MmapAutocompleteProfile::bias(int32_t tokenID, CompletionMode mode, bool singleLine) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    if (!token) {
        return 0.0f;
    }
    float total = token->record.staticBias + overrideFor(biasMode(mode), tokenID);
    if (singleLine) {
        total += overrideFor(BiasMode::singleLine, tokenID);
    }
    return total;
}

int64_t MmapAutocompleteProfile::displayWidth(int32_t tokenID) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    return token ? token->record.displayWidth : 0;
}

TokenStopBehavior MmapAutocompleteProfile::stopBehavior(int32_t tokenID) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    if (!token) {
        return TokenStopBehavior::continueGeneration;
    }
    const Flags flags(token->record.flags);
    if (flags.contains(Flags::stop)) {
        return TokenStopBehavior::stopAndSuppress;
    }
    return flags.contains(Flags::sentenceEnd) ? TokenStopBehavior::stopAndDisplay
                                              : TokenStopBehavior::continueGeneration;
}

bool MmapAutocompleteProfile::matchesRemainingPrefix(int32_t tokenID, std::span<const uint8_t> remainingPrefix) const
{
    if (remainingPrefix.empty()) {
        return true;
    }
    const std::optional<Token> token = tokenAt(tokenID);
    if (!token) {
        return false;
    }
    const size_t shared = std::min(token->bytes.size(), remainingPrefix.size());
    return std::ranges::equal(token->bytes.first(shared), remainingPrefix.first(shared));
}

Bytes MmapAutocompleteProfile::tokenBytes(int32_t tokenID) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    return token ? Bytes(token->bytes.begin(), token->bytes.end()) : Bytes{};
}

std::optional<bool> MmapAutocompleteProfile::tokenBytesEqual(int32_t tokenID, std::span<const uint8_t> bytes) const
{
    return withTokenBytes(tokenID, [&](std::span<const uint8_t> own) { return std::ranges::equal(own, bytes); });
}

// --- Trie -----------------------------------------------------------------------------------

TrieNodeRaw MmapAutocompleteProfile::node(uint32_t index) const
{
    return TrieNodeRaw::load(sectionBytes(SectionKind::prefixTrie),
                             triePreambleSize + ACPF::trieNodeSize * uint64_t{index});
}

std::optional<uint32_t> MmapAutocompleteProfile::child(uint32_t nodeIndex, uint8_t byte) const
{
    if (nodeIndex >= trieNodeCount_) {
        return std::nullopt;
    }
    const TrieNodeRaw parent = node(nodeIndex);
    if (parent.byteEdgeCount == 0 || uint64_t{parent.firstEdgeIndex} + parent.byteEdgeCount > trieEdgeCount_) {
        return std::nullopt;
    }
    const std::span<const uint8_t> trie = sectionBytes(SectionKind::prefixTrie);
    uint32_t low = 0;
    uint32_t high = parent.byteEdgeCount;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        const TrieEdge edge =
            TrieEdge::load(trie, trieEdgesStart_ + ACPF::trieEdgeSize * (uint64_t{parent.firstEdgeIndex} + mid));
        if (edge.byte == byte) {
            return edge.childIndex < trieNodeCount_ ? std::optional(edge.childIndex) : std::nullopt;
        }
        if (edge.byte < byte) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> MmapAutocompleteProfile::walk(uint32_t nodeIndex, std::span<const uint8_t> bytes) const
{
    for (uint8_t byte : bytes) {
        const std::optional<uint32_t> next = child(nodeIndex, byte);
        if (!next) {
            return std::nullopt;
        }
        nodeIndex = *next;
    }
    return nodeIndex;
}

std::optional<TrieState> MmapAutocompleteProfile::walkTrie(std::span<const uint8_t> bytes) const
{
    uint32_t current = 0;
    for (uint8_t byte : bytes) {
        const std::optional<uint32_t> next = child(current, byte);
        if (!next) {
            // The end of the longest walkable prefix; a walk that never left the root found nothing.
            return current == 0 ? std::nullopt : std::optional(TrieState{current});
        }
        current = *next;
    }
    return TrieState{current};
}

std::optional<TrieState> MmapAutocompleteProfile::step(TrieState state, uint8_t byte) const
{
    const std::optional<uint32_t> next = child(state.nodeIndex, byte);
    return next ? std::optional(TrieState{*next}) : std::nullopt;
}

bool MmapAutocompleteProfile::trieContainsToken(int32_t tokenID, TrieState state) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    if (!token || token->bytes.empty() || Flags(token->record.flags).contains(Flags::excluded)) {
        return false;
    }
    const std::optional<uint32_t> reached = walk(state.nodeIndex, token->bytes);
    if (!reached) {
        return false;
    }
    const std::optional<int32_t> terminal = terminalToken(TrieState{*reached});
    if (!terminal) {
        return false;
    }
    return *terminal == tokenID || tokenBytesEqual(*terminal, token->bytes).value_or(false);
}

std::optional<TrieState> MmapAutocompleteProfile::advance(TrieState state, int32_t tokenID) const
{
    const std::optional<Token> token = tokenAt(tokenID);
    if (!token) {
        return std::nullopt;
    }
    const std::optional<uint32_t> reached = walk(state.nodeIndex, token->bytes);
    return reached ? std::optional(TrieState{*reached}) : std::nullopt;
}

std::optional<int32_t> MmapAutocompleteProfile::terminalToken(TrieState state) const
{
    if (state.nodeIndex >= trieNodeCount_) {
        return std::nullopt;
    }
    const int32_t terminal = node(state.nodeIndex).terminalTokenID;
    return terminal < 0 ? std::nullopt : std::optional(terminal);
}

// --- Special lists and validation strings ---------------------------------------------------

MmapAutocompleteProfile::SpecialListLocation MmapAutocompleteProfile::locate(SpecialList list) const
{
    const std::span<const uint8_t> lists = sectionBytes(SectionKind::specialLists);
    if (lists.size() < 4) {
        return {};  // no list count: no lists
    }
    const uint32_t listCount = readLittleEndian<uint32_t>(lists, 0);
    uint64_t position = 4;
    for (uint32_t index = 0;; ++index) {
        if (index >= listCount) {
            return {.position = position};
        }
        if (!fits(position, 4, lists.size())) {
            return {.position = position, .fits = false};
        }
        const uint64_t length = readLittleEndian<uint32_t>(lists, position);
        position += 4;
        if (index == static_cast<uint32_t>(list)) {
            return {.position = position, .length = length, .fits = fits(position, 4 * length, lists.size())};
        }
        position += 4 * length;
    }
}

SpecialListSlice MmapAutocompleteProfile::specialList(SpecialList list) const
{
    const SpecialListLocation location = locate(list);
    return SpecialListSlice(data_, section(SectionKind::specialLists).offset + location.position,
                            location.fits ? location.length : 0);
}

bool MmapAutocompleteProfile::specialListFits(SpecialList list) const { return locate(list).fits; }

std::array<std::string, 3> MmapAutocompleteProfile::validationStrings() const
{
    const std::span<const uint8_t> validation = sectionBytes(SectionKind::validation);
    std::array<std::string, 3> strings;
    uint64_t cursor = 0;
    for (std::string& text : strings) {
        if (!fits(cursor, 4, validation.size())) {
            continue;
        }
        const uint32_t length = readLittleEndian<uint32_t>(validation, cursor);
        if (!fits(cursor + 4, length, validation.size())) {
            cursor += 4;
            continue;
        }
        text = foundation::text::decodeUtf8(validation.subspan(cursor + 4, length)).value_or("");
        cursor += 4 + uint64_t{length};
    }
    return strings;
}

foundation::WallTime MmapAutocompleteProfile::buildDate() const
{
    return foundation::WallTime::fromTimeIntervalSince1970(static_cast<double>(header_.buildTimestamp));
}

}  // namespace quillora
