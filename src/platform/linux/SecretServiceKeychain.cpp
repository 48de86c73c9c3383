#include "platform/linux/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <memory>

namespace quillora::platform {

namespace {

const SecretSchema* itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "dev.quillora.GenericPassword";
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return &schema;
}

struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ObjectListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ValuePointer = std::unique_ptr<SecretValue, ValueDeleter>;
using ObjectListPointer = std::unique_ptr<GList, ObjectListDeleter>;

// Collects the GError of one call.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot()
    {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    KeychainStatus status() const
    {
        return g_error_matches(error_, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ? KeychainStatus::interactionNotAllowed
                                                                             : KeychainStatus::failure;
    }

private:
    GError* error_ = nullptr;
};

ValuePointer secretValue(std::span<const uint8_t> secret)
{
    static const char empty = 0;
    const char* bytes = secret.empty() ? &empty : reinterpret_cast<const char*>(secret.data());
    return ValuePointer(secret_value_new(bytes, static_cast<gssize>(secret.size()), "application/octet-stream"));
}

struct SearchResult {
    KeychainStatus status = KeychainStatus::failure;
    ObjectListPointer items;  // SecretItem objects, first the best match

    SecretItem* first() const { return SECRET_ITEM(items->data); }
};

// The items named by `item`; itemNotFound when there are none.
SearchResult search(const GenericPasswordItem& item, SecretSearchFlags flags)
{
    const std::unique_ptr<GHashTable, HashTableDeleter> attributes(secret_attributes_build(
        itemSchema(), "service", item.service.c_str(), "account", item.account.c_str(), nullptr));
    ErrorSlot error;
    ObjectListPointer found(
        secret_service_search_sync(nullptr, itemSchema(), attributes.get(), flags, nullptr, error.out()));
    if (error) {
        return {error.status(), nullptr};
    }
    if (!found) {
        return {KeychainStatus::itemNotFound, nullptr};
    }
    return {KeychainStatus::success, std::move(found)};
}

}  // namespace

KeychainStatus SecretServiceKeychain::addItem(const GenericPasswordItem& item, std::span<const uint8_t> secret,
                                              KeychainInteraction interaction)
{
    const KeychainStatus existing = findItem(item);
    if (existing != KeychainStatus::itemNotFound) {
        return existing == KeychainStatus::success ? KeychainStatus::duplicateItem : existing;
    }
    // Storing into a locked (or missing) default collection makes the Secret Service ask the
    // user to unlock (or create) it.
    if (interaction == KeychainInteraction::notAllowed && availabilityProblem()) {
        return KeychainStatus::interactionNotAllowed;
    }
    const std::string label = item.account + " (" + item.service + ")";
    const ValuePointer value = secretValue(secret);
    ErrorSlot error;
    secret_password_store_binary_sync(itemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                      error.out(), "service", item.service.c_str(), "account", item.account.c_str(),
                                      nullptr);
    return error ? error.status() : KeychainStatus::success;
}

KeychainCopyResult SecretServiceKeychain::copySecret(const GenericPasswordItem& item, KeychainInteraction interaction)
{
    // Without SECRET_SEARCH_UNLOCK a locked item is found but not unlocked, and no prompt appears.
    const int unlock = interaction == KeychainInteraction::allowed ? SECRET_SEARCH_UNLOCK : 0;
    const SearchResult found = search(item, static_cast<SecretSearchFlags>(unlock | SECRET_SEARCH_LOAD_SECRETS));
    if (found.status != KeychainStatus::success) {
        return {found.status, {}};
    }
    if (secret_item_get_locked(found.first())) {
        return {KeychainStatus::interactionNotAllowed, {}};
    }
    const ValuePointer value(secret_item_get_secret(found.first()));
    if (!value) {
        return {KeychainStatus::failure, {}};
    }
    gsize length = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(secret_value_get(value.get(), &length));
    return {KeychainStatus::success, foundation::Bytes(bytes, bytes + length)};
}

KeychainStatus SecretServiceKeychain::updateSecret(const GenericPasswordItem& item, std::span<const uint8_t> secret)
{
    const SearchResult found = search(item, SECRET_SEARCH_UNLOCK);
    if (found.status != KeychainStatus::success) {
        return found.status;
    }
    if (secret_item_get_locked(found.first())) {
        return KeychainStatus::interactionNotAllowed;
    }
    const ValuePointer value = secretValue(secret);
    ErrorSlot error;
    secret_item_set_secret_sync(found.first(), value.get(), nullptr, error.out());
    return error ? error.status() : KeychainStatus::success;
}

KeychainStatus SecretServiceKeychain::deleteItem(const GenericPasswordItem& item)
{
    ErrorSlot error;
    const gboolean removed = secret_password_clear_sync(itemSchema(), nullptr, error.out(), "service",
                                                        item.service.c_str(), "account", item.account.c_str(), nullptr);
    if (error) {
        return error.status();
    }
    return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

KeychainStatus SecretServiceKeychain::findItem(const GenericPasswordItem& item)
{
    return search(item, SECRET_SEARCH_NONE).status;
}

std::optional<std::string> SecretServiceKeychain::availabilityProblem()
{
    ErrorSlot serviceError;
    const std::unique_ptr<SecretService, ObjectDeleter> service(
        secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, serviceError.out()));
    if (!service) {
        return "no Secret Service is reachable on the session bus";
    }
    ErrorSlot collectionError;
    const std::unique_ptr<SecretCollection, ObjectDeleter> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, collectionError.out()));
    if (!collection) {
        return "the Secret Service has no default collection";
    }
    if (secret_collection_get_locked(collection.get())) {
        return "the Secret Service's default collection is locked";
    }
    return std::nullopt;
}

}  // namespace quillora::platform
