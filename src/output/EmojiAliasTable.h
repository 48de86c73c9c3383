#pragma once

#include <string_view>
#include <vector>

namespace quillora {

// One row of the emoji shortcode table: an emoji and the aliases it is found by, in order.
// Some emoji stand in several rows, each with its own aliases.
struct EmojiAliasRow {
    std::string_view emoji;
    std::vector<std::string_view> aliases;
};

// The shortcode table, rows in their fixed order (a row's position breaks ties between
// equally good matches). Built once on first use and never changed.
const std::vector<EmojiAliasRow>& emojiAliasTable();

}  // namespace quillora
