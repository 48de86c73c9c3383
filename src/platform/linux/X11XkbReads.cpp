#include "platform/linux/X11XkbReads.h"

#include "platform/linux/X11Display.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <cstring>

namespace quillora::platform {

namespace {

// XKB's requests, as its protocol numbers them.
constexpr std::uint8_t useExtensionRequest = 0;
constexpr std::uint8_t getStateRequest = 4;
constexpr std::uint8_t getControlsRequest = 6;
constexpr std::uint8_t getMapRequest = 8;
constexpr std::uint16_t coreKeyboard = 0x0100;
constexpr std::uint16_t keyTypesComponent = 1U << 0;
constexpr std::uint16_t keySymsComponent = 1U << 1;
// What a key map is read with: the key types and every key's keysyms.
constexpr std::uint16_t mapComponents = keyTypesComponent | keySymsComponent;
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

// Sends an XKB request whose bytes after the header are `body`: its sequence number, 0 when it
// could not be sent. The extension's opcode must be known to the connection, as sending would
// otherwise ask the server for it first, and close the connection when the server lacks XKB.
unsigned int send(xcb_connection_t* connection, std::uint8_t request, const std::vector<std::uint8_t>& body)
{
    // The connection fills the header: the opcodes and the length.
    std::vector<std::uint8_t> bytes(4 + body.size());
    std::memcpy(bytes.data() + 4, body.data(), body.size());
    bytes.resize((bytes.size() + 3) / 4 * 4);
    // XCB uses the two parts before the first for its own.
    iovec parts[3] = {};
    parts[2] = {bytes.data(), bytes.size()};
    xcb_protocol_request_t protocol = {1, &xkbExtension, request, 0};
    return xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// A whole reply, from its first byte.
std::vector<std::uint8_t> replyBytes(const void* answered)
{
    const auto* reply = static_cast<const std::uint8_t*>(answered);
    std::uint32_t length = 0;
    std::memcpy(&length, reply + 4, sizeof length);
    return std::vector<std::uint8_t>(reply, reply + 32 + 4 * static_cast<std::size_t>(length));
}

// The reply to an XKB request, waited for the display's reply limit at most.
std::optional<std::vector<std::uint8_t>> ask(X11Display& display, std::uint8_t request,
                                             const std::vector<std::uint8_t>& body)
{
    if (!display.isConnected() || display.extension(xkbExtension) == nullptr) {
        return std::nullopt;
    }
    const unsigned int sequence = send(display.connection(), request, body);
    if (sequence == 0) {
        return std::nullopt;
    }
    const auto answered = display.await(RawCookie{sequence}, rawReply);
    if (!answered) {
        return std::nullopt;
    }
    return replyBytes(answered.get());
}

// The reply to an XKB request, waited for as long as the server takes.
std::optional<std::vector<std::uint8_t>> askWaiting(xcb_connection_t* connection, std::uint8_t request,
                                                    const std::vector<std::uint8_t>& body)
{
    if (xcb_connection_has_error(connection) != 0) {
        return std::nullopt;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xkbExtension);
    if (extension == nullptr || extension->present == 0) {
        return std::nullopt;
    }
    const unsigned int sequence = send(connection, request, body);
    if (sequence == 0) {
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    const XcbPointer<void> answered(xcb_wait_for_reply(connection, sequence, &error));
    const XcbPointer<xcb_generic_error_t> refused(error);
    if (!answered) {
        return std::nullopt;
    }
    return replyBytes(answered.get());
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

namespace {

// The request for the key map.
std::vector<std::uint8_t> keyboardMapBody()
{
    std::vector<std::uint8_t> body = coreKeyboardBody(24);
    std::memcpy(body.data() + 2, &mapComponents, sizeof mapComponents);
    return body;
}

// The key map of a reply to that request; none for a reply that is not a whole map.
std::optional<XkbKeyboardMap> keyboardMapOf(const std::optional<std::vector<std::uint8_t>>& reply)
{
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
    if (header.failed() || (present & mapComponents) != mapComponents || map.maxKeyCode < map.minKeyCode ||
        firstKey < map.minKeyCode) {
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

}  // namespace

std::optional<XkbKeyboardMap> readXkbKeyboardMap(X11Display& display)
{
    return keyboardMapOf(ask(display, getMapRequest, keyboardMapBody()));
}

bool useXkb(xcb_connection_t* connection)
{
    // The version the requests here are made for, 1.0.
    std::vector<std::uint8_t> body(4);
    const std::uint16_t major = 1;
    std::memcpy(body.data(), &major, sizeof major);
    const auto reply = askWaiting(connection, useExtensionRequest, body);
    return reply && reply->size() >= 32 && (*reply)[1] != 0;
}

std::optional<XkbKeyboardMap> readXkbKeyboardMapWaiting(xcb_connection_t* connection)
{
    return keyboardMapOf(askWaiting(connection, getMapRequest, keyboardMapBody()));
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
