#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quillora::platform {

// The key codes that the key poster lends to what the keyboard layout cannot type (a character
// it lacks, a key the program holds back from the applications): codes without keysyms in the
// layout, mapped to such keys while they are lent. A code carries two characters, one on its
// unshifted level and one that Shift picks, or the two levels of a held key.
//
// A client translates a key with the key map it reads once the server told it of a change,
// which a busy client does late: should the code's level stand for another character by then,
// the key types that one, or nothing once the code went back. So a character keeps its place
// until the client that got its last key has read that key (the caller asks the client and
// says so: asked(), read()); without an answer, for unansweredSeconds after that key, and for
// reuseSeconds when the client could not be asked. A new character gets a code never lent (or
// given back), else a free shifted level, else the place that is free the earliest (of those
// read, the one whose last key is the oldest) once it is free, else it waits; codes go back to
// the layout only after giveBackSeconds without a key. What one post needs is lent in one go,
// so that the codes can be mapped with few requests and every client reads the new map once.
//
// The shifted level never carries an upper-case letter: the server would make the code
// alphabetic, whose levels Caps Lock swaps.
//
// Pure bookkeeping: the caller maps the codes on the server and says when their keys went out.
class SpareKeyCodes {
public:
    // The keysyms of a code's unshifted and shifted level. A character is wanted as its keysym
    // on both.
    using Keysyms = std::array<unsigned long, 2>;

    // How long a place keeps its character after its last key when the client cannot be
    // asked whether it read that key, and when it was asked and did not answer.
    static constexpr double reuseSeconds = 2.0;
    static constexpr double unansweredSeconds = 10.0;
    static constexpr double giveBackSeconds = 30.0;

    // The server's key map as the caller knows it: the range of codes, whether a code has no
    // keysyms at all, and a code's unshifted keysym.
    struct KeyMap {
        std::uint32_t firstCode = 0;
        std::uint32_t lastCode = 0;
        std::function<bool(std::uint32_t)> isBlank;
        std::function<unsigned long(std::uint32_t)> unshifted;
    };

    // Where a wanted key is: its code, and for a character whether Shift picks it.
    struct Place {
        std::uint32_t code = 0;
        bool shifted = false;

        bool operator==(const Place&) const = default;
    };

    struct Lending {
        // A place for each wanted key in order, as far as places could be lent: the wanted after
        // the last one here wait.
        std::vector<Place> places;
        // The codes to map on the server now, with the keysyms of their two levels, by code.
        std::map<std::uint32_t, Keysyms> toMap;
        // When waiting ones can have a place at the earliest; none when none waits, or when the
        // layout has no blank code to lend at all.
        std::optional<double> retryAt;
    };

    // Places for `wanted` (equal ones get the same place) at `now`, in order, for as many as can
    // have one. A lent code whose keysyms a new layout replaced is the layout's again; one the
    // layout left blank is mapped again.
    Lending lend(const std::vector<Keysyms>& wanted, const KeyMap& map, double now);
    // The key of a lent place went out at `now`.
    void used(const Place& place, double now);
    // The number of the last key that went out through a lent place (0 before the first); the
    // keys are numbered in the order they went out.
    std::uint64_t lastKey() const { return lastKey_; }
    // The client that got the keys up to `key` was asked whether it read them: their places wait
    // for its answer (unansweredSeconds at most).
    void asked(std::uint64_t key);
    // The client that got the keys up to `key` has read them: their places are free to take.
    void read(std::uint64_t key);

    // Takes back the codes without a key since giveBackSeconds; the caller maps them to nothing.
    std::vector<std::uint32_t> takeBack(double now);
    // When takeBack() has a code to take back next; none while nothing is lent.
    std::optional<double> nextTakeBack() const;

    // The codes lent now.
    std::vector<std::uint32_t> lentCodes() const;
    bool isLent(std::uint32_t code) const { return lent_.contains(code); }
    // Whether the code was ever lent: the layout does not type through it.
    bool wasLent(std::uint32_t code) const { return everLent_.contains(code); }

    // The codes in runs of consecutive ones: the first of each and how many.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> runs(const std::vector<std::uint32_t>& codes);

private:
    struct Slot {
        unsigned long keysym = 0;
        double lastUsed = 0;
        // The number of its last key.
        std::uint64_t lastKey = 0;
    };
    struct Lent {
        // The unshifted and the shifted level; the second empty while only one character has it.
        std::array<Slot, 2> levels{};
        // A held key's two levels, one place.
        bool pair = false;

        Keysyms keysyms() const;
        double lastUsed() const;
    };

    // When the level can take another character: its last key's time once the client read it
    // (so the oldest goes first), later while the client may still read it with the old map.
    double freeAt(const Slot& slot) const;

    std::optional<Place> find(const Keysyms& wanted) const;
    // A free place for `wanted`, else the one free the earliest, and when it is free: always for
    // a blank code or an empty level; none when no place can ever take it.
    std::optional<std::pair<Place, double>> candidate(const Keysyms& wanted, const KeyMap& map) const;

    std::map<std::uint32_t, Lent> lent_;
    std::set<std::uint32_t> everLent_;
    std::uint64_t lastKey_ = 0;
    std::uint64_t askedUpTo_ = 0;
    std::uint64_t readUpTo_ = 0;
};

}  // namespace quillora::platform
