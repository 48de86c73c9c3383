#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/SecureCredentialStore.h"
#include "foundation/Crypto.h"

namespace quillora {

// Gives the key that seals a store's private data; none when it cannot be had now.
using SealingKeyProvider = std::function<std::optional<foundation::crypto::SymmetricKey>()>;

// A random 256-bit key kept in the credential store under `credentialName`: made and stored
// on first use, cached in memory once read. None while the credential store cannot give or
// keep it (a locked keyring), and none for a stored value of another size, which is left
// alone because replacing it would make the data sealed under it unreadable.
//
// Asking the user to unlock the keyring blocks until they answer, so on the main thread the
// key is read and made without asking: with the keyring locked there it is none, as when it
// cannot be had. The stores ask on their background writing thread, where a prompt may wait.
// Callable from any thread.
//
// Not derived from the machine identifier and a built-in salt: the identifier is readable by
// every user of the machine, and a salt in the program is known to anyone who has it.
SealingKeyProvider makeCredentialSealingKeyProvider(const SecureCredentialStore& credentials,
                                                    std::string credentialName);

}  // namespace quillora
