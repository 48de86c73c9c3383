#include "platform/linux/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

namespace quillora::platform {

namespace {

// --- A Secret Service connection that never prompts ----------------------------------------
//
// The Secret Service answers a call that needs the user (unlocking a collection, creating the
// default one, storing into a locked one) with a prompt object, and libsecret has the service
// object perform it: the desktop then shows a dialog that takes the keyboard. This service class
// refuses every prompt at once and dismisses it unseen, so the calls made through it can never
// show anything, whatever the keyring's state and however it changes meanwhile.

struct QuietSecretService {
    SecretService parent;
};

struct QuietSecretServiceClass {
    SecretServiceClass parent;
};

GType quiet_secret_service_get_type();
G_DEFINE_TYPE(QuietSecretService, quiet_secret_service, SECRET_TYPE_SERVICE)

void dismissUnseen(SecretPrompt* prompt)
{
    g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", g_variant_new("()"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                      nullptr, nullptr, nullptr);
}

void setRefusal(GError** error)
{
    g_set_error_literal(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED,
                        "the Secret Service asked for the user, which this call does not allow");
}

GVariant* refusePromptSync(SecretService*, SecretPrompt* prompt, GCancellable*, const GVariantType*, GError** error)
{
    dismissUnseen(prompt);
    setRefusal(error);
    return nullptr;
}

void refusePromptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType*, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer data)
{
    dismissUnseen(prompt);
    GTask* task = g_task_new(self, cancellable, callback, data);
    GError* error = nullptr;
    setRefusal(&error);
    g_task_return_error(task, error);
    g_object_unref(task);
}

GVariant* finishRefusedPrompt(SecretService*, GAsyncResult* result, GError** error)
{
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void quiet_secret_service_init(QuietSecretService*) {}

void quiet_secret_service_class_init(QuietSecretServiceClass* type)
{
    type->parent.prompt_sync = refusePromptSync;
    type->parent.prompt_async = refusePromptAsync;
    type->parent.prompt_finish = finishRefusedPrompt;
}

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

using ServicePointer = std::unique_ptr<SecretService, ObjectDeleter>;

// The shared connection that may prompt; null without a Secret Service.
ServicePointer askingService()
{
    ErrorSlot error;
    return ServicePointer(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error.out()));
}

// A connection that never prompts, made once and kept; null while no Secret Service answers.
ServicePointer quietService()
{
    static std::mutex mutex;
    static SecretService* kept = nullptr;
    std::lock_guard lock(mutex);
    if (kept == nullptr) {
        ErrorSlot error;
        kept = secret_service_open_sync(quiet_secret_service_get_type(), nullptr, SECRET_SERVICE_NONE, nullptr,
                                        error.out());
        if (kept == nullptr) {
            return nullptr;
        }
    }
    return ServicePointer(SECRET_SERVICE(g_object_ref(kept)));
}

ServicePointer serviceFor(KeychainInteraction interaction)
{
    return interaction == KeychainInteraction::allowed ? askingService() : quietService();
}

// The items named by `item`; itemNotFound when there are none.
SearchResult search(SecretService* service, const GenericPasswordItem& item, SecretSearchFlags flags)
{
    if (service == nullptr) {
        return {KeychainStatus::failure, nullptr};
    }
    const std::unique_ptr<GHashTable, HashTableDeleter> attributes(secret_attributes_build(
        itemSchema(), "service", item.service.c_str(), "account", item.account.c_str(), nullptr));
    ErrorSlot error;
    ObjectListPointer found(
        secret_service_search_sync(service, itemSchema(), attributes.get(), flags, nullptr, error.out()));
    if (error) {
        return {error.status(), nullptr};
    }
    if (!found) {
        return {KeychainStatus::itemNotFound, nullptr};
    }
    return {KeychainStatus::success, std::move(found)};
}

// The default collection of `service` and its state, looked at without asking anything.
std::unique_ptr<SecretCollection, ObjectDeleter> defaultCollection(SecretService* service)
{
    ErrorSlot error;
    return std::unique_ptr<SecretCollection, ObjectDeleter>(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
}

KeychainAvailability availabilityThrough(SecretService* service)
{
    if (service == nullptr) {
        return KeychainAvailability::unreachable;
    }
    const auto collection = defaultCollection(service);
    if (!collection) {
        return KeychainAvailability::missing;
    }
    return secret_collection_get_locked(collection.get()) ? KeychainAvailability::locked
                                                          : KeychainAvailability::available;
}

}  // namespace

KeychainStatus SecretServiceKeychain::addItem(const GenericPasswordItem& item, std::span<const uint8_t> secret,
                                              KeychainInteraction interaction)
{
    const KeychainStatus existing = findItem(item);
    if (existing != KeychainStatus::itemNotFound) {
        return existing == KeychainStatus::success ? KeychainStatus::duplicateItem : existing;
    }
    const ServicePointer service = serviceFor(interaction);
    if (!service) {
        return KeychainStatus::failure;
    }
    // Storing into a locked (or missing) default collection makes the Secret Service ask the
    // user to unlock (or create) it: without interaction that is not even tried (and the quiet
    // connection would refuse the prompt should the collection change meanwhile).
    if (interaction == KeychainInteraction::notAllowed &&
        availabilityThrough(service.get()) != KeychainAvailability::available) {
        return KeychainStatus::interactionNotAllowed;
    }
    const std::string label = item.account + " (" + item.service + ")";
    const ValuePointer value = secretValue(secret);
    const std::unique_ptr<GHashTable, HashTableDeleter> attributes(secret_attributes_build(
        itemSchema(), "service", item.service.c_str(), "account", item.account.c_str(), nullptr));
    ErrorSlot error;
    secret_service_store_sync(service.get(), itemSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                              value.get(), nullptr, error.out());
    return error ? error.status() : KeychainStatus::success;
}

KeychainCopyResult SecretServiceKeychain::copySecret(const GenericPasswordItem& item, KeychainInteraction interaction)
{
    // Without SECRET_SEARCH_UNLOCK a locked item is found but not unlocked, and no prompt appears.
    const int unlock = interaction == KeychainInteraction::allowed ? SECRET_SEARCH_UNLOCK : 0;
    const ServicePointer service = serviceFor(interaction);
    const SearchResult found =
        search(service.get(), item, static_cast<SecretSearchFlags>(unlock | SECRET_SEARCH_LOAD_SECRETS));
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
    const ServicePointer service = askingService();
    const SearchResult found = search(service.get(), item, SECRET_SEARCH_UNLOCK);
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
    const ServicePointer service = askingService();
    if (!service) {
        return KeychainStatus::failure;
    }
    const std::unique_ptr<GHashTable, HashTableDeleter> attributes(secret_attributes_build(
        itemSchema(), "service", item.service.c_str(), "account", item.account.c_str(), nullptr));
    ErrorSlot error;
    const gboolean removed =
        secret_service_clear_sync(service.get(), itemSchema(), attributes.get(), nullptr, error.out());
    if (error) {
        return error.status();
    }
    return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

KeychainStatus SecretServiceKeychain::findItem(const GenericPasswordItem& item)
{
    const ServicePointer service = quietService();
    return search(service.get(), item, SECRET_SEARCH_NONE).status;
}

KeychainAvailability SecretServiceKeychain::availability()
{
    const ServicePointer service = quietService();
    return availabilityThrough(service.get());
}

KeychainStatus SecretServiceKeychain::openForService(const std::string& itemService)
{
    const ServicePointer service = askingService();
    if (!service) {
        return KeychainStatus::failure;
    }
    auto collection = defaultCollection(service.get());
    if (!collection) {
        // The desktop asks for the new keyring's password.
        ErrorSlot error;
        collection.reset(secret_collection_create_sync(service.get(), "Default keyring", SECRET_COLLECTION_DEFAULT,
                                                       SECRET_COLLECTION_CREATE_NONE, nullptr, error.out()));
        if (!collection) {
            return error ? error.status() : KeychainStatus::interactionNotAllowed;
        }
    }
    if (secret_collection_get_locked(collection.get())) {
        GList objects{};
        objects.data = collection.get();
        ErrorSlot error;
        secret_service_unlock_sync(service.get(), &objects, nullptr, nullptr, error.out());
        if (error) {
            return error.status();
        }
    }
    // Items kept in another keyring that is locked (a second keyring the user made) are asked
    // for too; a search that unlocks does that.
    const std::unique_ptr<GHashTable, HashTableDeleter> attributes(
        secret_attributes_build(itemSchema(), "service", itemService.c_str(), nullptr));
    ErrorSlot searchError;
    const ObjectListPointer unlocked(secret_service_search_sync(
        service.get(), itemSchema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, searchError.out()));
    return availabilityThrough(service.get()) == KeychainAvailability::available
               ? KeychainStatus::success
               : KeychainStatus::interactionNotAllowed;
}

std::optional<std::string> SecretServiceKeychain::availabilityProblem()
{
    switch (SecretServiceKeychain().availability()) {
    case KeychainAvailability::available: return std::nullopt;
    case KeychainAvailability::unreachable: return "no Secret Service is reachable on the session bus";
    case KeychainAvailability::missing: return "the Secret Service has no default collection";
    case KeychainAvailability::locked: return "the Secret Service's default collection is locked";
    }
    return std::nullopt;
}

}  // namespace quillora::platform
