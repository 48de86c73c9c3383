#include "output/EmojiAliasTable.h"

namespace quillora {

const std::vector<EmojiAliasRow>& emojiAliasTable()
{
    // Emoji of more than one scalar are spelled as escapes so that variation selectors and
    // skin-tone modifiers stay visible.
    static const std::vector<EmojiAliasRow> table{
        {"😊", {"smile", "smiley", "happy", "blush", "pleased", "warm-smile"}},
        {"😀", {"grin", "grinning", "big-smile"}},
        {"😅", {"laugh", "laughing", "sweat-smile", "lol", "haha"}},
        {"😂", {"joy", "tears-of-joy"}},
        {"🤣", {"rofl", "rolling-on-the-floor-laughing"}},
        {"😉", {"wink"}},
        {"😍", {"heart-eyes"}},
        {"🤩", {"star-struck"}},
        {"🤔", {"thinking", "think", "hmm", "ponder"}},
        {"😐", {"neutral"}},
        {"😕", {"confused"}},
        {"🙂", {"slightly-smiling-face"}},
        {"🙃", {"upside-down"}},
        {"😔", {"sad", "pensive"}},
        {"😢", {"cry"}},
        {"😭", {"sob"}},
        {"😠", {"angry"}},
        {"🤯", {"mind-blown", "exploding-head"}},
        {"\u2764\uFE0F", {"heart", "love", "red-heart", "favorite", "favourite"}},  // ❤️
        {"🧡", {"orange-heart"}},
        {"💛", {"yellow-heart"}},
        {"💚", {"green-heart"}},
        {"💙", {"blue-heart"}},
        {"💜", {"purple-heart"}},
        {"🖤", {"black-heart"}},
        {"✨", {"sparkles", "stars", "magic", "polish", "shine"}},
        {"⭐", {"star"}},
        {"🔥", {"fire", "lit", "hot"}},
        {"🚀", {"rocket", "ship", "launch", "ship-it", "deploy", "release", "blastoff"}},
        {"🎉", {"tada", "party", "celebrate", "celebration", "hooray", "yay"}},
        {"🎊", {"confetti"}},
        {"💯", {"100", "hundred"}},
        {"👀", {"eyes", "looking", "watching", "peek"}},
        {"🧠", {"brain", "smart", "thinking-brain"}},
        {"💡", {"lightbulb", "idea"}},
        {"👍", {"+1", "thumbs-up", "thumbsup", "like", "approve"}},
        {"👎", {"-1", "thumbs-down", "dislike"}},
        {"👌", {"ok", "okay", "perfect", "chef-kiss"}},
        {"👏", {"clap"}},
        {"👋", {"wave"}},
        {"🙌", {"raised-hands"}},
        {"🙏", {"pray", "thanks"}},
        {"💪", {"muscle", "strong"}},
        {"👉", {"point-right"}},
        {"👈", {"point-left"}},
        {"\u261D\uFE0F", {"point-up"}},  // ☝️
        {"\u270D\uFE0F", {"writing-hand", "write"}},  // ✍️
        {"✅", {"check", "done", "tick", "white-check-mark", "approved", "approval", "complete", "success"}},
        {"❌", {"cross", "x", "no", "cancel", "failed", "failure"}},
        {"\u26A0\uFE0F", {"warning", "warn", "caution", "alert"}},  // ⚠️
        {"🛑", {"stop"}},
        {"❓", {"question"}},
        {"❗", {"exclamation"}},
        {"📅", {"calendar", "date"}},
        {"🕒", {"clock", "time", "deadline"}},
        {"⏳", {"hourglass"}},
        {"\u2709\uFE0F", {"email", "mail", "envelope", "message"}},  // ✉️
        {"📞", {"phone", "call"}},
        {"🔗", {"link"}},
        {"🔒", {"lock"}},
        {"🔓", {"unlock"}},
        {"🔑", {"key"}},
        {"📌", {"pin", "pushpin"}},
        {"📝", {"memo", "note", "notes", "write-note"}},
        {"📖", {"book"}},
        {"💼", {"briefcase", "work"}},
        {"\U0001F5A5\uFE0F", {"computer", "desktop", "tech"}},  // 🖥️
        {"\u2328\uFE0F", {"keyboard"}},  // ⌨️
        {"🐛", {"bug", "fix", "debug"}},
        {"\u2699\uFE0F", {"gear", "settings", "config", "configuration"}},  // ⚙️
        {"🔧", {"wrench", "tool", "tools", "repair"}},
        {"🔨", {"hammer"}},
        {"📦", {"package", "box", "parcel", "bundle"}},
        {"📊", {"chart", "bar-chart", "metrics", "analytics"}},
        {"💵", {"money", "dollar"}},
        {"💳", {"credit-card"}},
        {"🎁", {"gift"}},
        {"☕", {"coffee"}},
        {"🍕", {"pizza", "food"}},
        {"🍰", {"cake"}},
        {"\U0001F44D\U0001F3FB", {"thumbs-up-light", "thumbsup-light", "+1-light", "+1-skin-tone-2"}},  // 👍🏻
        {"\U0001F44D\U0001F3FB", {"thumbs-up-skin-tone-2", "thumbsup-skin-tone-2"}},  // 👍🏻
        {"\U0001F44D\U0001F3FC", {"thumbs-up-medium-light", "thumbsup-medium-light", "+1-medium-light"}},  // 👍🏼
        {"\U0001F44D\U0001F3FC", {"thumbs-up-skin-tone-3", "thumbsup-skin-tone-3", "+1-skin-tone-3"}},  // 👍🏼
        {"\U0001F44D\U0001F3FD", {"thumbs-up-medium", "thumbsup-medium", "+1-medium", "+1-skin-tone-4"}},  // 👍🏽
        {"\U0001F44D\U0001F3FD", {"thumbs-up-skin-tone-4", "thumbsup-skin-tone-4"}},  // 👍🏽
        {"\U0001F44D\U0001F3FE", {"thumbs-up-medium-dark", "thumbsup-medium-dark", "+1-medium-dark"}},  // 👍🏾
        {"\U0001F44D\U0001F3FE", {"thumbs-up-skin-tone-5", "thumbsup-skin-tone-5", "+1-skin-tone-5"}},  // 👍🏾
        {"\U0001F44D\U0001F3FF", {"thumbs-up-dark", "thumbsup-dark", "+1-dark", "+1-skin-tone-6"}},  // 👍🏿
        {"\U0001F44D\U0001F3FF", {"thumbs-up-skin-tone-6", "thumbsup-skin-tone-6"}},  // 👍🏿
        {"\U0001F44B\U0001F3FB", {"wave-light", "wave-skin-tone-2"}},  // 👋🏻
        {"\U0001F44B\U0001F3FC", {"wave-medium-light", "wave-skin-tone-3"}},  // 👋🏼
        {"\U0001F44B\U0001F3FD", {"wave-medium", "wave-skin-tone-4"}},  // 👋🏽
        {"\U0001F44B\U0001F3FE", {"wave-medium-dark", "wave-skin-tone-5"}},  // 👋🏾
        {"\U0001F44B\U0001F3FF", {"wave-dark", "wave-skin-tone-6"}},  // 👋🏿
        {"\U0001F44F\U0001F3FB", {"clap-light", "clap-skin-tone-2"}},  // 👏🏻
        {"\U0001F44F\U0001F3FC", {"clap-medium-light", "clap-skin-tone-3"}},  // 👏🏼
        {"\U0001F44F\U0001F3FD", {"clap-medium", "clap-skin-tone-4"}},  // 👏🏽
        {"\U0001F44F\U0001F3FE", {"clap-medium-dark", "clap-skin-tone-5"}},  // 👏🏾
        {"\U0001F44F\U0001F3FF", {"clap-dark", "clap-skin-tone-6"}},  // 👏🏿
        {"\U0001F64F\U0001F3FB", {"pray-light", "thanks-light", "pray-skin-tone-2", "thanks-skin-tone-2"}},  // 🙏🏻
        {"\U0001F64F\U0001F3FC", {"pray-medium-light", "thanks-medium-light", "pray-skin-tone-3"}},  // 🙏🏼
        {"\U0001F64F\U0001F3FC", {"thanks-skin-tone-3"}},  // 🙏🏼
        {"\U0001F64F\U0001F3FD",
         {"pray-medium", "thanks-medium", "pray-skin-tone-4", "thanks-skin-tone-4"}},  // 🙏🏽
        {"\U0001F64F\U0001F3FE", {"pray-medium-dark", "thanks-medium-dark", "pray-skin-tone-5"}},  // 🙏🏾
        {"\U0001F64F\U0001F3FE", {"thanks-skin-tone-5"}},  // 🙏🏾
        {"\U0001F64F\U0001F3FF", {"pray-dark", "thanks-dark", "pray-skin-tone-6", "thanks-skin-tone-6"}},  // 🙏🏿
        {"😎", {"cool", "sunglasses"}},
        {"😏", {"smirk"}},
        {"😴", {"sleepy", "sleeping", "tired"}},
        {"🤒", {"sick", "ill", "thermometer-face"}},
        {"😷", {"mask", "face-mask"}},
        {"🥳", {"party-face", "partying"}},
        {"🤫", {"shush", "quiet", "hush"}},
        {"🫡", {"salute", "saluting"}},
        {"🥺", {"pleading", "puppy-eyes"}},
        {"🫠", {"melting"}},
        {"💀", {"skull", "dead"}},
        {"👻", {"ghost", "boo"}},
        {"👽", {"alien", "ufo-face"}},
        {"🤖", {"robot", "bot"}},
        {"🤡", {"clown"}},
        {"💩", {"poop", "poo"}},
        {"✊", {"fist", "power"}},
        {"🤜", {"fist-bump", "bump"}},
        {"🤝", {"handshake", "deal", "agreement"}},
        {"🤞", {"crossed-fingers", "fingers-crossed", "luck"}},
        {"\u270C\uFE0F", {"peace", "victory", "v-sign"}},  // ✌️
        {"🤟", {"rock-on", "love-you-gesture"}},
        {"🤷", {"shrug", "dunno"}},
        {"🤦", {"facepalm", "smh"}},
        {"💃", {"dance", "dancer", "dancing"}},
        {"🏃", {"running", "runner", "run"}},
        {"🐶", {"dog", "puppy"}},
        {"🐱", {"cat", "kitten"}},
        {"🐭", {"mouse"}},
        {"🦊", {"fox"}},
        {"🐻", {"bear"}},
        {"🐼", {"panda"}},
        {"🐨", {"koala"}},
        {"🦁", {"lion"}},
        {"🐯", {"tiger"}},
        {"🐵", {"monkey"}},
        {"🐔", {"chicken", "hen"}},
        {"🐧", {"penguin"}},
        {"🐦", {"bird"}},
        {"🦆", {"duck"}},
        {"🦅", {"eagle"}},
        {"🦉", {"owl"}},
        {"🦄", {"unicorn"}},
        {"🐴", {"horse", "pony"}},
        {"🐝", {"bee", "honeybee"}},
        {"🦋", {"butterfly"}},
        {"🐌", {"snail", "slow"}},
        {"🐍", {"snake"}},
        {"🐢", {"turtle", "tortoise"}},
        {"🐟", {"fish"}},
        {"🐬", {"dolphin"}},
        {"🐳", {"whale"}},
        {"🦈", {"shark"}},
        {"🐙", {"octopus"}},
        {"🦀", {"crab"}},
        {"🌳", {"tree"}},
        {"🌴", {"palm-tree", "palm"}},
        {"🌵", {"cactus"}},
        {"🍀", {"clover", "four-leaf-clover", "lucky"}},
        {"🍃", {"leaf", "leaves"}},
        {"🍄", {"mushroom"}},
        {"🌸", {"blossom", "flower"}},
        {"🌹", {"rose"}},
        {"🌻", {"sunflower"}},
        {"🌷", {"tulip"}},
        {"\u2600\uFE0F", {"sun", "sunny"}},  // ☀️
        {"🌙", {"moon", "crescent"}},
        {"🌍", {"earth", "globe", "world"}},
        {"🌈", {"rainbow"}},
        {"\u2601\uFE0F", {"cloud", "cloudy"}},  // ☁️
        {"\U0001F327\uFE0F", {"rain", "raining"}},  // 🌧️
        {"\u2744\uFE0F", {"snowflake", "snow"}},  // ❄️
        {"⚡", {"zap", "lightning", "bolt"}},
        {"\U0001F32A\uFE0F", {"tornado"}},  // 🌪️
        {"☔", {"umbrella"}},
        {"🌊", {"ocean", "sea", "surf"}},
        {"🍎", {"apple"}},
        {"🍌", {"banana"}},
        {"🍇", {"grapes"}},
        {"🍓", {"strawberry"}},
        {"🍉", {"watermelon"}},
        {"🍑", {"peach"}},
        {"🥑", {"avocado", "avo"}},
        {"🍞", {"bread", "loaf"}},
        {"🧀", {"cheese"}},
        {"🥚", {"egg"}},
        {"🥓", {"bacon"}},
        {"🍔", {"burger", "hamburger"}},
        {"🍟", {"fries", "chips"}},
        {"🌭", {"hotdog", "hot-dog"}},
        {"🌮", {"taco"}},
        {"🌯", {"burrito"}},
        {"🍣", {"sushi"}},
        {"🍜", {"ramen", "noodles"}},
        {"🍿", {"popcorn"}},
        {"🍩", {"donut", "doughnut"}},
        {"🍪", {"cookie", "biscuit"}},
        {"🍫", {"chocolate", "choc"}},
        {"🍬", {"candy", "sweet"}},
        {"🍦", {"ice-cream", "icecream"}},
        {"🍺", {"beer", "pint"}},
        {"🍷", {"wine"}},
        {"🍸", {"cocktail", "martini"}},
        {"🍾", {"champagne", "bubbly", "celebrate-drink"}},
        {"🍵", {"tea", "green-tea"}},
        {"🥛", {"milk"}},
        {"🚗", {"car", "auto"}},
        {"🚕", {"taxi", "cab"}},
        {"🚌", {"bus"}},
        {"🚚", {"truck", "lorry", "delivery"}},
        {"🚲", {"bike", "bicycle", "cycling"}},
        {"\U0001F3CD\uFE0F", {"motorcycle", "motorbike"}},  // 🏍️
        {"🚆", {"train", "rail"}},
        {"🚇", {"metro", "subway", "underground"}},
        {"\u2708\uFE0F", {"airplane", "plane", "flight", "travel"}},  // ✈️
        {"🚁", {"helicopter", "chopper"}},
        {"⛵", {"sailboat", "boat", "sailing"}},
        {"⚓", {"anchor"}},
        {"\U0001F5FA\uFE0F", {"map"}},  // 🗺️
        {"🧭", {"compass"}},
        {"\u26F0\uFE0F", {"mountain", "peak"}},  // ⛰️
        {"⛺", {"tent", "camping"}},
        {"\U0001F3D6\uFE0F", {"beach", "vacation", "holiday"}},  // 🏖️
        {"🏠", {"house", "home"}},
        {"🏢", {"office-building", "building"}},
        {"🏥", {"hospital"}},
        {"🏫", {"school"}},
        {"⚽", {"soccer", "football"}},
        {"🏀", {"basketball", "hoops"}},
        {"🏈", {"american-football", "gridiron"}},
        {"⚾", {"baseball"}},
        {"🎾", {"tennis"}},
        {"🏐", {"volleyball"}},
        {"⛳", {"golf"}},
        {"🏆", {"trophy", "winner", "champion"}},
        {"🏅", {"medal", "gold-medal"}},
        {"🏊", {"swimming", "swim"}},
        {"\U0001F3CB\uFE0F", {"weights", "gym", "lifting", "workout"}},  // 🏋️
        {"🧘", {"yoga", "meditate", "meditation"}},
        {"🎵", {"music", "note", "song"}},
        {"🎸", {"guitar"}},
        {"🎹", {"piano", "keys"}},
        {"🥁", {"drum", "drums"}},
        {"🎤", {"microphone", "mic", "karaoke"}},
        {"🎧", {"headphones", "audio"}},
        {"🎨", {"art", "palette", "paint"}},
        {"🎬", {"movie", "film", "clapper", "cinema"}},
        {"📷", {"camera", "photo"}},
        {"📹", {"video-camera", "video"}},
        {"📺", {"tv", "television"}},
        {"🎮", {"game", "controller", "gaming", "videogame"}},
        {"🎲", {"dice", "random"}},
        {"🎯", {"dart", "target", "bullseye", "goal"}},
        {"🧩", {"puzzle", "jigsaw", "piece"}},
        {"🎈", {"balloon"}},
        {"🎂", {"birthday", "birthday-cake"}},
        {"🎄", {"christmas", "christmas-tree", "xmas"}},
        {"🎅", {"santa"}},
        {"🎆", {"fireworks"}},
        {"👓", {"glasses", "specs"}},
        {"👕", {"shirt", "tshirt", "tee"}},
        {"👖", {"jeans", "trousers", "pants"}},
        {"👗", {"dress"}},
        {"👟", {"sneaker", "shoe", "trainer"}},
        {"👠", {"high-heel", "heels"}},
        {"👑", {"crown", "king", "queen"}},
        {"🎩", {"top-hat", "tophat"}},
        {"🎒", {"backpack", "rucksack"}},
        {"👜", {"handbag", "purse"}},
        {"💍", {"ring", "engaged", "proposal"}},
        {"💎", {"gem", "diamond", "jewel"}},
        {"🔔", {"bell", "notification", "reminder"}},
        {"📢", {"megaphone", "announcement", "announce", "shout"}},
        {"🔍", {"search", "magnifier", "magnifying-glass", "find", "lookup"}},
        {"\U0001F56F\uFE0F", {"candle"}},  // 🕯️
        {"🔦", {"flashlight", "torch"}},
        {"🔋", {"battery"}},
        {"🔌", {"plug", "power-plug"}},
        {"📚", {"books", "library"}},
        {"📰", {"newspaper", "news"}},
        {"📁", {"folder", "directory"}},
        {"📋", {"clipboard-list", "checklist"}},
        {"\u2702\uFE0F", {"scissors", "cut"}},  // ✂️
        {"\u270F\uFE0F", {"pencil", "edit"}},  // ✏️
        {"\U0001F58A\uFE0F", {"pen"}},  // 🖊️
        {"\U0001F58C\uFE0F", {"paintbrush", "brush"}},  // 🖌️
        {"📏", {"ruler", "measure"}},
        {"📎", {"paperclip", "attach", "attachment"}},
        {"\U0001F5D1\uFE0F", {"trash", "bin", "delete", "wastebasket"}},  // 🗑️
        {"\U0001F6E1\uFE0F", {"shield", "protect", "security"}},  // 🛡️
        {"🔭", {"telescope"}},
        {"🔬", {"microscope"}},
        {"💉", {"syringe", "injection", "vaccine"}},
        {"💊", {"pill", "medicine", "medication"}},
        {"🧬", {"dna", "genetics"}},
        {"🧪", {"test-tube", "experiment", "lab"}},
        {"🧲", {"magnet"}},
        {"🧹", {"broom", "sweep", "cleanup", "clean"}},
        {"🧼", {"soap", "wash"}},
        {"🪑", {"chair", "seat"}},
        {"\U0001F6CF\uFE0F", {"bed", "sleep-bed"}},  // 🛏️
        {"🚪", {"door"}},
        {"📶", {"signal", "wifi", "reception", "bars"}},
        {"⛔", {"no-entry", "forbidden", "blocked"}},
        {"\u267B\uFE0F", {"recycle", "recycling"}},  // ♻️
        {"\u267E\uFE0F", {"infinity", "forever"}},  // ♾️
        {"➕", {"plus", "add"}},
        {"➖", {"minus", "subtract"}},
        {"\u27A1\uFE0F", {"arrow-right", "right-arrow", "next"}},  // ➡️
        {"\u2B05\uFE0F", {"arrow-left", "left-arrow", "back"}},  // ⬅️
        {"\u2B06\uFE0F", {"arrow-up", "up-arrow"}},  // ⬆️
        {"\u2B07\uFE0F", {"arrow-down", "down-arrow"}},  // ⬇️
        {"🔄", {"refresh", "repeat", "sync", "loop"}},
        {"🔝", {"top"}},
        {"🆕", {"new"}},
        {"🆓", {"free"}},
        {"🆘", {"sos", "help"}},
        {"💤", {"zzz", "snooze"}},
        {"💬", {"speech", "speech-bubble", "comment"}},
        {"💭", {"thought", "thought-bubble", "thinking-bubble"}},
        {"💣", {"bomb"}},
        {"💥", {"boom", "collision", "explosion", "bang"}},
        {"💦", {"sweat-drops", "splash"}},
        {"💨", {"dash", "gone", "zoom"}},
        {"💫", {"dizzy", "shooting-star"}},
        {"💋", {"kiss", "lips"}},
        {"💘", {"cupid", "heart-arrow"}},
        {"💔", {"broken-heart", "heartbreak", "heartbroken"}},
        {"💕", {"two-hearts"}},
        {"💖", {"sparkling-heart"}},
        {"💓", {"heartbeat", "beating-heart"}},
        {"💞", {"revolving-hearts"}},
    };
    return table;
}

}  // namespace quillora
