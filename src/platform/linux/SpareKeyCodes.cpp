#include "platform/linux/SpareKeyCodes.h"

#include "foundation/UnicodeScalar.h"

#include <algorithm>
#include <limits>

namespace quillora::platform {

namespace {

constexpr double always = -std::numeric_limits<double>::infinity();

// Whether a character's keysym may go on a shifted level: not an upper-case letter, which would
// make the code alphabetic.
bool shiftable(unsigned long keysym)
{
    char32_t character = 0;
    if (keysym >= 0x01000000UL && keysym <= 0x0110FFFFUL) {
        character = static_cast<char32_t>(keysym - 0x01000000UL);
    } else if (keysym >= 0x20 && keysym <= 0xFF) {
        character = static_cast<char32_t>(keysym);
    } else {
        return false;
    }
    const foundation::text::GeneralCategory category = foundation::text::generalCategory(character);
    return category != foundation::text::GeneralCategory::uppercaseLetter &&
           category != foundation::text::GeneralCategory::titlecaseLetter;
}

bool isCharacter(const SpareKeyCodes::Keysyms& keysyms) { return keysyms[0] == keysyms[1]; }

}  // namespace

SpareKeyCodes::Keysyms SpareKeyCodes::Lent::keysyms() const
{
    return {levels[0].keysym, levels[1].keysym != 0 ? levels[1].keysym : levels[0].keysym};
}

double SpareKeyCodes::Lent::lastUsed() const { return std::max(levels[0].lastUsed, levels[1].lastUsed); }

double SpareKeyCodes::freeAt(const Slot& slot) const
{
    if (slot.lastKey <= readUpTo_) {
        return slot.lastUsed;
    }
    return slot.lastUsed + (slot.lastKey <= askedUpTo_ ? unansweredSeconds : reuseSeconds);
}

void SpareKeyCodes::asked(std::uint64_t key) { askedUpTo_ = std::max(askedUpTo_, key); }

void SpareKeyCodes::read(std::uint64_t key) { readUpTo_ = std::max(readUpTo_, key); }

std::optional<SpareKeyCodes::Place> SpareKeyCodes::find(const Keysyms& wanted) const
{
    for (const auto& [code, lent] : lent_) {
        if (!isCharacter(wanted)) {
            if (lent.pair && lent.keysyms() == wanted) {
                return Place{code, false};
            }
            continue;
        }
        for (const bool shifted : {false, true}) {
            if (!lent.pair && lent.levels[shifted].keysym == wanted[0]) {
                return Place{code, shifted};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::pair<SpareKeyCodes::Place, double>> SpareKeyCodes::candidate(const Keysyms& wanted,
                                                                                const KeyMap& map) const
{
    // A code never lent, from the top, where the blank codes usually lie together.
    for (std::uint32_t code = map.lastCode; code >= map.firstCode && code != 0; --code) {
        if (!lent_.contains(code) && map.isBlank(code)) {
            return std::pair{Place{code, false}, always};
        }
    }
    const bool character = isCharacter(wanted);
    const bool canShift = character && shiftable(wanted[0]);
    if (canShift) {
        for (const auto& [code, lent] : lent_) {
            if (!lent.pair && lent.levels[1].keysym == 0) {
                return std::pair{Place{code, true}, always};
            }
        }
    }
    // The place free the earliest.
    std::optional<std::pair<Place, double>> earliest;
    const auto consider = [&](Place place, double free) {
        if (!earliest || free < earliest->second) {
            earliest = std::pair{place, free};
        }
    };
    for (const auto& [code, lent] : lent_) {
        if (!character || lent.pair) {
            // Both levels change.
            consider({code, false}, std::max(freeAt(lent.levels[0]), freeAt(lent.levels[1])));
            continue;
        }
        consider({code, false}, freeAt(lent.levels[0]));
        if (canShift) {
            consider({code, true}, freeAt(lent.levels[1]));
        }
    }
    return earliest;
}

SpareKeyCodes::Lending SpareKeyCodes::lend(const std::vector<Keysyms>& wanted, const KeyMap& map, double now)
{
    // A code the layout gave keysyms of its own (a new key map) is its own again.
    for (auto lent = lent_.begin(); lent != lent_.end();) {
        const bool ours = map.isBlank(lent->first) || map.unshifted(lent->first) == lent->second.levels[0].keysym;
        lent = ours ? std::next(lent) : lent_.erase(lent);
    }
    Lending lending;
    for (const Keysyms& keysyms : wanted) {
        std::optional<Place> place = find(keysyms);
        if (!place) {
            const std::optional<std::pair<Place, double>> free = candidate(keysyms, map);
            if (!free) {
                break;
            }
            if (free->second > now) {
                // Its last key may not have been read yet. The places of this lending have keys
                // nobody read, so none of them is taken again.
                lending.retryAt = free->second;
                break;
            }
            place = free->first;
            Lent& lent = lent_[place->code];
            if (!isCharacter(keysyms)) {
                lent = Lent{{Slot{keysyms[0], now, 0}, Slot{keysyms[1], now, 0}}, true};
            } else if (lent.pair || lent.levels[0].keysym == 0) {
                lent = Lent{{Slot{keysyms[0], now, 0}, Slot{}}, false};
            } else {
                lent.levels[place->shifted] = Slot{keysyms[0], now, 0};
            }
            everLent_.insert(place->code);
            lending.toMap[place->code] = lent.keysyms();
        } else if (map.isBlank(place->code)) {
            // A new layout left the code blank: mapped again.
            lending.toMap[place->code] = lent_.at(place->code).keysyms();
        }
        used(*place, now);
        lending.places.push_back(*place);
    }
    return lending;
}

void SpareKeyCodes::used(const Place& place, double now)
{
    const auto lent = lent_.find(place.code);
    if (lent == lent_.end()) {
        return;
    }
    ++lastKey_;
    for (const bool shifted : {false, true}) {
        if (lent->second.pair || shifted == place.shifted) {
            Slot& slot = lent->second.levels[shifted];
            slot.lastUsed = std::max(slot.lastUsed, now);
            slot.lastKey = lastKey_;
        }
    }
}

std::vector<std::uint32_t> SpareKeyCodes::takeBack(double now)
{
    std::vector<std::uint32_t> codes;
    for (auto lent = lent_.begin(); lent != lent_.end();) {
        if (lent->second.lastUsed() <= now - giveBackSeconds) {
            codes.push_back(lent->first);
            lent = lent_.erase(lent);
        } else {
            ++lent;
        }
    }
    return codes;
}

std::optional<double> SpareKeyCodes::nextTakeBack() const
{
    if (lent_.empty()) {
        return std::nullopt;
    }
    double oldest = std::numeric_limits<double>::infinity();
    for (const auto& [code, lent] : lent_) {
        oldest = std::min(oldest, lent.lastUsed());
    }
    return oldest + giveBackSeconds;
}

std::vector<std::uint32_t> SpareKeyCodes::lentCodes() const
{
    std::vector<std::uint32_t> codes;
    for (const auto& [code, lent] : lent_) {
        codes.push_back(code);
    }
    return codes;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> SpareKeyCodes::runs(const std::vector<std::uint32_t>& codes)
{
    std::vector<std::uint32_t> sorted = codes;
    std::ranges::sort(sorted);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> result;
    for (const std::uint32_t code : sorted) {
        if (!result.empty() && result.back().first + result.back().second == code) {
            ++result.back().second;
        } else {
            result.emplace_back(code, 1);
        }
    }
    return result;
}

}  // namespace quillora::platform
