#include "platform/linux/X11XkbReads.h"

#include "platform/linux/X11Display.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <cstring>

namespace quillora::platform {

namespace {

// XKB's requests, as its protocol numbers them.
constexpr std::uint8_t getStateRequest = 4;
constexpr std::uint8_t getControlsRequest = 6;
constexpr std::uint8_t getMapRequest = 8;
constexpr std::uint16_t coreKeyboard = 0x0100;
constexpr std::uint16_t keyTypesComponent = 1U << 0;
constexpr std::uint16_t keySymsComponent = 1U << 1;
constexpr std::uint32_t repeatKeysControl = 1U << 0;
constexpr std::uint8_t clampIntoRange = 0x40;
constexpr std::uint8_t redirectIntoRange = 0x80;

xcb_extension_t xkbExtension = {"XKEYBOARD", 0};

// A request made by hand and its reply, which the display's bounded wait takes by sequence.
struct RawCookie {
    unsigned int sequence;
};
struct RawReply;
RawReply* rawReply(xcb_connection_t*, RawCookie, xcb_generic_error_t**) { return nullptr; }

// The reply bytes read one after the other; reading past the end fails every later read.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    template <class T>
    T take()
    {
        T value{};
        if (at_ + sizeof(T) > bytes_.size()) {
            failed_ = true;
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    void skip(std::size_t count)
    {
        at_ += count;
        failed_ = failed_ || at_ > bytes_.size();
    }
    bool failed() const { return failed_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_;
    bool failed_ = false;
};

// Sends an XKB request whose bytes after the header are `body` and returns its whole reply.
std::optional<std::vector<std::uint8_t>> ask(X11Display& display, std::uint8_t request,
                                             const std::vector<std::uint8_t>& body)
{
    // The extension's opcode is then known, so sending asks the server nothing first.
    if (!display.isConnected() || display.extension(xkbExtension) == nullptr) {
        return std::nullopt;
    }
    // The connection fills the header: the opcodes and the length.
    std::vector<std::uint8_t> bytes(4 + body.size());
    std::memcpy(bytes.data() + 4, body.data(), body.size());
    bytes.resize((bytes.size() + 3) / 4 * 4);
    // XCB uses the two parts before the first for its own.
    iovec parts[3] = {};
    parts[2] = {bytes.data(), bytes.size()};
    xcb_protocol_request_t protocol = {1, &xkbExtension, request, 0};
    const unsigned int sequence = xcb_send_request(display.connection(), XCB_REQUEST_CHECKED, parts + 2, &protocol);
    if (sequence == 0) {
        return std::nullopt;
    }
    const auto answered = display.await(RawCookie{sequence}, rawReply);
    if (!answered) {
        return std::nullopt;
    }
    const auto* reply = reinterpret_cast<const std::uint8_t*>(answered.get());
    std::uint32_t length = 0;
    std::memcpy(&length, reply + 4, sizeof length);
    return std::vector<std::uint8_t>(reply, reply + 32 + 4 * static_cast<std::size_t>(length));
}

std::vector<std::uint8_t> coreKeyboardBody(std::size_t size)
{
    std::vector<std::uint8_t> body(size);
    std::memcpy(body.data(), &coreKeyboard, sizeof coreKeyboard);
    return body;
}

}  // namespace

std::uint32_t XkbKeyboardMap::keysym(std::uint32_t xKeyCode, std::uint32_t coreState) const
{
    if (xKeyCode < minKeyCode || xKeyCode > maxKeyCode || xKeyCode - minKeyCode >= keys.size()) {
        return 0;
    }
    const Key& key = keys[xKeyCode - minKeyCode];
    const unsigned int groups = key.groupInfo & 0x0fU;
    if (groups == 0) {
        return 0;
    }
    unsigned int group = (coreState >> 13) & 3U;
    if (group >= groups) {
        switch (key.groupInfo & 0xc0U) {
        case clampIntoRange: group = groups - 1; break;
        case redirectIntoRange:
            group = (key.groupInfo & 0x30U) >> 4;
            group = group < groups ? group : 0;
            break;
        default: group %= groups;
        }
    }
    std::size_t column = std::size_t{group} * key.width;
    if (const std::uint8_t index = key.typeIndex[group & 3U]; index < types.size()) {
        const KeyType& type = types[index];
        for (const LevelEntry& entry : type.entries) {
            if (entry.active && (coreState & type.modifiers) == entry.modifiers) {
                column += entry.level;
                break;
            }
        }
    }
    return column < key.keysyms.size() ? key.keysyms[column] : 0;
}

std::optional<XkbKeyboardMap> readXkbKeyboardMap(X11Display& display)
{
    std::vector<std::uint8_t> body = coreKeyboardBody(24);
    const std::uint16_t full = keyTypesComponent | keySymsComponent;
    std::memcpy(body.data() + 2, &full, sizeof full);
    const auto reply = ask(display, getMapRequest, body);
    if (!reply || reply->size() < 40) {
        return std::nullopt;
    }
    XkbKeyboardMap map;
    Reader header(*reply, 10);
    map.minKeyCode = header.take<std::uint8_t>();
    map.maxKeyCode = header.take<std::uint8_t>();
    const auto present = header.take<std::uint16_t>();
    header.skip(1);  // the first type: 0 for all of them
    const auto typeCount = header.take<std::uint8_t>();
    header.skip(1);
    const auto firstKey = header.take<std::uint8_t>();
    header.skip(2);
    const auto keyCount = header.take<std::uint8_t>();
    if (header.failed() || (present & full) != full || map.maxKeyCode < map.minKeyCode || firstKey < map.minKeyCode) {
        return std::nullopt;
    }

    Reader data(*reply, 40);
    for (unsigned int index = 0; index < typeCount; ++index) {
        XkbKeyboardMap::KeyType type;
        type.modifiers = data.take<std::uint8_t>();
        data.skip(3);  // the real and virtual modifiers the mask came from
        data.skip(1);  // the number of levels
        const auto entryCount = data.take<std::uint8_t>();
        const auto preserves = data.take<std::uint8_t>();
        data.skip(1);
        for (unsigned int entry = 0; entry < entryCount; ++entry) {
            XkbKeyboardMap::LevelEntry level;
            level.active = data.take<std::uint8_t>() != 0;
            level.modifiers = data.take<std::uint8_t>();
            level.level = data.take<std::uint8_t>();
            data.skip(5);
            type.entries.push_back(level);
        }
        // What a level keeps of the modifiers matters to the modifiers left over, not to the
        // keysym.
        if (preserves != 0) {
            data.skip(4 * std::size_t{entryCount});
        }
        map.types.push_back(std::move(type));
    }
    map.keys.resize(map.maxKeyCode - map.minKeyCode + 1);
    for (unsigned int index = 0; index < keyCount; ++index) {
        XkbKeyboardMap::Key key;
        for (std::uint8_t& typeIndex : key.typeIndex) {
            typeIndex = data.take<std::uint8_t>();
        }
        key.groupInfo = data.take<std::uint8_t>();
        key.width = data.take<std::uint8_t>();
        const auto keysymCount = data.take<std::uint16_t>();
        for (unsigned int keysym = 0; keysym < keysymCount; ++keysym) {
            key.keysyms.push_back(data.take<std::uint32_t>());
        }
        if (const std::size_t at = firstKey - map.minKeyCode + index; at < map.keys.size()) {
            map.keys[at] = std::move(key);
        }
    }
    if (data.failed()) {
        return std::nullopt;
    }
    return map;
}

std::optional<XkbRepeatControls> readXkbRepeatControls(X11Display& display)
{
    const auto reply = ask(display, getControlsRequest, coreKeyboardBody(4));
    if (!reply || reply->size() < 92) {
        return std::nullopt;
    }
    Reader delays(*reply, 20);
    XkbRepeatControls controls;
    controls.delay = delays.take<std::uint16_t>();
    controls.interval = delays.take<std::uint16_t>();
    Reader enabled(*reply, 56);
    controls.enabled = (enabled.take<std::uint32_t>() & repeatKeysControl) != 0;
    controls.perKey.assign(reply->begin() + 60, reply->begin() + 92);
    return controls;
}

std::optional<XkbKeyboardState> readXkbKeyboardState(X11Display& display)
{
    const auto reply = ask(display, getStateRequest, coreKeyboardBody(4));
    if (!reply || reply->size() < 32) {
        return std::nullopt;
    }
    Reader state(*reply, 8);
    XkbKeyboardState result;
    result.modifiers = state.take<std::uint8_t>();
    state.skip(2);  // the base and the latched modifiers
    result.lockedModifiers = state.take<std::uint8_t>();
    result.group = state.take<std::uint8_t>();
    return result;
}

}  // namespace quillora::platform
