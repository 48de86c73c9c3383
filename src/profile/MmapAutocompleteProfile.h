#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "foundation/Bytes.h"
#include "foundation/WallTime.h"
#include "profile/ACPF.h"
#include "profile/ACPFBuffer.h"
#include "profile/ACPFHeaderRaw.h"
#include "profile/ACPFSectionRaw.h"
#include "profile/ACPFTokenizerDigestValue.h"
#include "profile/AutocompleteProfile.h"
#include "profile/BiasMode.h"
#include "profile/SectionKind.h"
#include "profile/SpecialList.h"
#include "profile/SpecialListSlice.h"
#include "profile/TokenProfileRecordRaw.h"
#include "profile/TrieNodeRaw.h"
#include "profile/TrieState.h"

namespace quillora {

// An autocomplete profile file opened for queries. Opening validates the header, the section
// table, the expected model identity, the trie preamble and the bias tables (throwing
// ACPFOpenError at the first problem); everything else is read in place from the buffer when
// asked for. The profile is immutable, so any number of threads may query it at once.
//
// No query reads outside the buffer, whatever the file holds. A token whose record lies past
// the end of the token table, or whose byte range leaves the token-bytes section, is answered
// as an id outside the vocabulary; a special list that runs past its section is empty. Open
// does not look for such damage; ProfileSelfCheck reports it.
class MmapAutocompleteProfile final : public AutocompleteProfile {
public:
    // Opens the bytes; each expectation given must match the file's header.
    explicit MmapAutocompleteProfile(std::shared_ptr<const ACPFBuffer> data,
                                     std::optional<int64_t> expectedVocab = std::nullopt,
                                     std::optional<std::string> expectedFamily = std::nullopt,
                                     std::optional<ACPFTokenizerDigestValue> expectedDigest = std::nullopt);
    // Maps the file read-only and opens it; a file error is thrown as
    // foundation::files::FileError.
    explicit MmapAutocompleteProfile(const std::filesystem::path& url,
                                     std::optional<int64_t> expectedVocab = std::nullopt,
                                     std::optional<std::string> expectedFamily = std::nullopt,
                                     std::optional<ACPFTokenizerDigestValue> expectedDigest = std::nullopt);
    // Computes the tokenizer digest of the vocabulary (whose errors are passed on before the
    // file is touched), then maps and opens the file expecting that vocabulary size, family and
    // digest.
    MmapAutocompleteProfile(const std::filesystem::path& url, int64_t vocabSize,
                            const std::function<foundation::Bytes(int32_t)>& tokenBytes, std::string modelFamily);

    // AutocompleteProfile; the two mode-dependent queries assume a field of several lines.
    int64_t vocabularySize() const override { return vocabularySize_; }
    const std::string& tokenizerHash() const override { return tokenizerHash_; }
    std::optional<TokenProfileRecord> record(int32_t tokenID) const override;
    bool isSuppressed(int32_t tokenID, CompletionMode mode) const override;
    float bias(int32_t tokenID, CompletionMode mode) const override;
    int64_t displayWidth(int32_t tokenID) const override;
    TokenStopBehavior stopBehavior(int32_t tokenID) const override;
    bool matchesRemainingPrefix(int32_t tokenID, std::span<const uint8_t> remainingPrefix) const override;

    // Special tokens, excluded tokens and chat markers are always suppressed; emoji outside
    // emoji mode; newlines in prose, and in every mode when the field takes one line only.
    bool isSuppressed(int32_t tokenID, CompletionMode mode, bool singleLine) const;
    // The static bias, plus the mode's override, plus the singleLine override when the field
    // takes one line only; 0 outside the vocabulary.
    float bias(int32_t tokenID, CompletionMode mode, bool singleLine) const;

    // The stored record, none for an id outside the vocabulary or a record past the end of the
    // token table. Its byte range is not checked.
    std::optional<TokenProfileRecordRaw> rawRecord(int32_t tokenID) const;
    // A copy of the token's bytes; empty outside the vocabulary.
    foundation::Bytes tokenBytes(int32_t tokenID) const;
    // Lends the token's bytes, in place, to `body` and returns its result; none outside the
    // vocabulary. Whatever `body` throws is passed on.
    template <typename Body>
    auto withTokenBytes(int32_t tokenID, Body&& body) const
        -> std::optional<std::invoke_result_t<Body, std::span<const uint8_t>>>
    {
        const std::optional<Token> token = tokenAt(tokenID);
        if (!token) {
            return std::nullopt;
        }
        return std::forward<Body>(body)(token->bytes);
    }
    // Whether the token's bytes equal `bytes`; none outside the vocabulary.
    std::optional<bool> tokenBytesEqual(int32_t tokenID, std::span<const uint8_t> bytes) const;

    // Walks the bytes from the root. All bytes walked: the node reached. Otherwise the node at
    // the end of the longest walkable prefix, none when that is the root. Empty bytes give the
    // root.
    std::optional<TrieState> walkTrie(std::span<const uint8_t> bytes) const;
    // Follows one byte from `state`: the child node, none when there is no such edge or the
    // state is not a node of the trie.
    std::optional<TrieState> step(TrieState state, uint8_t byte) const;
    // Whether the token's bytes lead from `state` to a node whose terminal is the token or a
    // token with the same bytes. False outside the vocabulary, for a token without bytes or an
    // excluded one, and when the walk stops early.
    bool trieContainsToken(int32_t tokenID, TrieState state) const;
    // The node the token's bytes lead to from `state`: the same state for a token without
    // bytes, none outside the vocabulary or when the walk stops early.
    std::optional<TrieState> advance(TrieState state, int32_t tokenID) const;
    // The token whose bytes end at the state's node; none when no token ends there or the state
    // is not a node of the trie.
    std::optional<int32_t> terminalToken(TrieState state) const;

    // The list's ids, read in place. A list past the declared list count, or one that does not
    // fit its section, is empty.
    SpecialListSlice specialList(SpecialList list) const;
    // False when the list, or a list stored before it, runs past the end of the section.
    bool specialListFits(SpecialList list) const;

    const ACPFSectionRaw& section(SectionKind kind) const { return sections_[static_cast<size_t>(kind)]; }
    uint64_t tokenBytesBlobLength() const { return section(SectionKind::tokenBytes).length; }
    uint32_t trieNodeCount() const { return trieNodeCount_; }
    uint32_t trieEdgeCount() const { return trieEdgeCount_; }
    const std::string& modelFamily() const { return modelFamily_; }
    ACPFTokenizerDigestValue tokenizerDigest() const { return tokenizerDigest_; }
    const ACPFHeaderRaw& header() const { return header_; }
    const std::shared_ptr<const ACPFBuffer>& data() const { return data_; }
    foundation::WallTime buildDate() const;
    // The validation block's strings in stored order: the GGUF metadata digest, the generator
    // version and the builder host. A string that runs past the section end, or is not valid
    // UTF-8, is empty.
    std::array<std::string, 3> validationStrings() const;

private:
    // A token whose record and bytes lie inside their sections.
    struct Token {
        TokenProfileRecordRaw record;
        std::span<const uint8_t> bytes;
    };
    struct SpecialListLocation {
        uint64_t position = 0;  // offset of the list's first id in the section
        uint64_t length = 0;
        bool fits = true;
    };

    std::optional<Token> tokenAt(int32_t tokenID) const;
    TrieNodeRaw node(uint32_t index) const;
    // Follows one byte from a node; none when the walk cannot continue.
    std::optional<uint32_t> child(uint32_t nodeIndex, uint8_t byte) const;
    // Follows every byte; none at the first that cannot be followed.
    std::optional<uint32_t> walk(uint32_t nodeIndex, std::span<const uint8_t> bytes) const;
    float overrideFor(BiasMode mode, int32_t tokenID) const;
    SpecialListLocation locate(SpecialList list) const;
    std::span<const uint8_t> sectionBytes(SectionKind kind) const;

    std::shared_ptr<const ACPFBuffer> data_;
    ACPFHeaderRaw header_;
    std::string modelFamily_;
    int64_t vocabularySize_ = 0;
    std::string tokenizerHash_;
    ACPFTokenizerDigestValue tokenizerDigest_;
    std::array<ACPFSectionRaw, ACPF::sectionCount> sections_{};  // indexed by SectionKind
    uint32_t trieNodeCount_ = 0;
    uint32_t trieEdgeCount_ = 0;
    uint64_t trieEdgesStart_ = 0;  // offset of edge 0 in the trie section; node 0 is at 8
    std::array<std::unordered_map<uint32_t, float>, allBiasModes.size()> biasOverrides_{};  // by BiasMode
};

}  // namespace quillora
